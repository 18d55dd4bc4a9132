// The run of the main window, as the orlim program makes it once its start-up steps
// have filled the host session: the window and the main controller over the session's
// scene data, shown; the application's loop until Done, Cancel or the title bar's
// close button ends it; then the end of the run.
//
// After Cancel or the close button the run writes nothing, so nothing is lost by not
// waiting for it: the window went at the click and the pages' work was told to stop;
// once the loop has returned, endProcess removes the "lock" marker and ends the
// process at once, without waiting for the work or taking the window down (beside
// busy programs the wait for the fit's threads, their memory's release and the
// teardown took longer than the user should wait for the program to be gone). The
// settings need no step of this end: the pages and the View menu store theirs as
// they change. In-process callers that look at what the run's end leaves turn this
// off (leaveAtOnceWhenCancelled) and get the end below.
//
// Otherwise (after Done, or with the leave turned off) the end is bounded: the window
// is hidden, the pages' running work is cancelled through its tokens and waited for,
// and only when that ends within the setup's shutdownMilliseconds is the controller
// taken down (the "lock" marker removed). Otherwise a worker has not returned in time
// and endProcess ends the process from another thread, with the loop's exit code,
// while the wait still runs: by default it removes the "lock" marker and leaves at
// once, writing nothing and touching neither the pages nor the worker. The log tells
// which end the run took: left after a cancel, the work stopped (after so many
// milliseconds) or the bound ran out.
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
// milliseconds from 1 to 600000, which it then keeps instead: a run of the program
// that must see its work stop on a loaded machine (the sanitizer build, beside other
// programs) lengthens it so, where the work may take longer to return than the user
// is asked to wait.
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
    // After a cancelled run, the process ends at once (see above).
    bool leaveAtOnceWhenCancelled = true;
    // Ends the process with the exit code after a cancelled run, or when the work
    // outlives the bound; must not return. Empty: the "lock" marker is removed and the
    // process leaves at once.
    std::function<void(int exitCode)> endProcess;
};

int runApplicationWindow(HostSession& session, const ApplicationRunSetup& setup);

} // namespace VelmPlugin
