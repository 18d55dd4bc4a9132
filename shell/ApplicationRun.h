// The run of the main window, as the orlim program makes it once its start-up steps
// have filled the host session: the window and the main controller over the session's
// scene data, shown; the application's loop until Done, Cancel or the title bar's
// close button ends it; then the end of the run, which is bounded. The window is
// hidden, the pages' running work is cancelled through its tokens and waited for, and
// only when that ends within the setup's shutdownMilliseconds is the controller taken
// down (the "lock" marker removed, the View settings stored). Otherwise a worker has
// not returned in time and endProcess ends the process from another thread, with the
// loop's exit code, while the wait still runs: by default it removes the "lock" marker
// and leaves at once, writing nothing and touching neither the pages nor the worker.
// The log tells which end the run took: the work stopped (after so many milliseconds)
// or the bound ran out.
//
//   ApplicationRunSetup setup;
//   setup.appInfo = ...; setup.textureMode = ...; setup.context = ...;
//   const int exitCode = runApplicationWindow(session, setup);
//
// GUI thread only; the application object must exist. Takes the session's scene
// data. Returns the loop's exit code (0 after Done, Cancel or the close button).
#pragma once

#include "shell/PluginAppInfo.h"

#include <QString>

#include <functional>

class QOpenGLContext;
class QSurface;
struct HostSession;

namespace VelmPlugin {

class ControllerMain;
class WindowMain;

// The end of the run's bound as the program keeps it.
constexpr int kShutdownMilliseconds = 400;

// The bound the program keeps unless ORLIM_SHUTDOWN_BOUND_MS holds a whole number of
// milliseconds from 1 to 600000, which it then keeps instead. The tests of the program
// lengthen it so: on a loaded machine (the sanitizer build, beside other programs) a
// cancelled fit may take longer to return than the user is asked to wait, and the bound
// would end the process before the tests could see whether the fit stopped on its
// cancel at all.
int shutdownMillisecondsFromEnvironment();

struct ApplicationRunSetup
{
    PluginAppInfo appInfo{QStringLiteral("Pelorin"), QStringLiteral("Orlim")};
    bool textureMode = false;
    QOpenGLContext* context = nullptr;
    QSurface* surface = nullptr;
    QString styleSheet; // the application's, before density scaling
    // Once the controller is built, before the window is shown.
    std::function<void()> built;
    // After the window is shown, before the loop runs.
    std::function<void(WindowMain& window, ControllerMain& controller)> shown;
    // How long the end of the run waits for the pages' work to stop.
    int shutdownMilliseconds = kShutdownMilliseconds;
    // Ends the process with the exit code when the work outlives the bound; must not
    // return. Empty: the "lock" marker is removed and the process leaves at once.
    std::function<void(int exitCode)> endProcess;
};

int runApplicationWindow(HostSession& session, const ApplicationRunSetup& setup);

} // namespace VelmPlugin
