/*
 * Carries one window run from construction through the event loop to one of two ends. An orderly
 * end stops the work and then destroys the controller; the other calls endProcess, either straight
 * after a cancel or from the deadline while stopWork still waits. Both ends use the exit code
 * taken from the loop.
 */
#include "shell/ApplicationRun.h"

#include "exchange/HostStartup.h"
#include "exchange/MarkerFiles.h"
#include "services/process/ProcessDeadline.h"
#include "shell/ControllerMain.h"
#include "shell/WindowMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdlib>
#include <memory>

namespace VelmPlugin {

int shutdownMillisecondsFromEnvironment()
{
    bool ok = false;
    const int bound = qEnvironmentVariableIntValue("ORLIM_SHUTDOWN_BOUND_MS", &ok);
    // Unset, non-numeric, 0 and 600001 all give kShutdownMilliseconds; 1 and 600000 are still
    // accepted.
    return ok && bound >= 1 && bound <= 600000 ? bound : kShutdownMilliseconds;
}

int runApplicationWindow(HostSession& session, const ApplicationRunSetup& setup)
{
    WindowMain window(!setup.textureMode, setup.textureMode);
    window.setWindowTitle(QStringLiteral("Orlim"));
    window.setAppStyleSheet(setup.styleSheet);
    // The session gives up its scene data here; the controller's destructor deletes it.
    auto controller = std::make_unique<ControllerMain>(&window, setup.appInfo, setup.textureMode ? 1 : 0, setup.context,
                                                       setup.surface, session.applicationFolder, session.exchangeFolder,
                                                       session.subtoolFiles, session.textureFlags,
                                                       session.viewportParams, session.data.release());
    if (setup.built)
        setup.built();

    window.show();
    emit window.windowShown();
    window.setGeometry(window.geometry().adjusted(-1, -1, 1, 1));
    if (setup.shown)
        setup.shown(window, *controller);

    // A run already ended, for example inside setup.shown, must not enter exec(), which would wait
    // for another exit.
    const int result = controller->runEnded() ? 0 : QApplication::exec();

    std::function<void(int)> endProcess = setup.endProcess;
    if (!endProcess) {
        const QString applicationFolder = session.applicationFolder;
        // The folder is captured by value. std::_Exit runs no destructors, so the controller's own
        // lock removal never happens and the marker must go first.
        endProcess = [applicationFolder](int exitCode) {
            removeLockFile(applicationFolder);
            std::_Exit(exitCode);
        };
    }
    if (setup.leaveAtOnceWhenCancelled && controller->runCancelled()) {
        qInfo("End of the run: cancelled; the program leaves without waiting for the pages' work");
        endProcess(result);
    }
    QElapsedTimer stopping;
    stopping.start();
    {
        // A worker that never returns must not hold the program: past the bound the
        // process ends from the deadline's thread, with nothing written.
        const int bound = setup.shutdownMilliseconds;
        // The deadline lives only in this scope, around stopWork; endProcess is declared outside
        // it because the callback holds it by reference.
        const ProcessDeadline deadline(bound, [&endProcess, result, bound] {
            qWarning("End of the run: the pages' work did not stop within %d ms; the program leaves without it", bound);
            endProcess(result);
        });
        controller->stopWork();
    }
    qInfo("End of the run: the pages' work stopped after %lld ms", stopping.elapsed());
    // The controller goes first: it takes its pages down and removes the lock while the
    // window still exists.
    controller.reset();
    return result;
}

} // namespace VelmPlugin
