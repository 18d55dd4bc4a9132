// orlim: the program the host starts, with "texture" as its only argument for texture
// mode and none for zuve mode. It reads the host's description files beside the
// executable, loads both meshes, shows the main window with the mode's wizard, and on
// Done writes the result back for the host and creates the "import" marker.
//
// Exit codes: 0 after Done or Cancel (or the title bar's close button); 1 when a
// start-up check fails or the user aborts at a warning; 2 when OpenGL 2.1 is not
// available. Every start-up box removes the host's "lock" marker first; a stale
// "import" marker is removed before anything else can fail.
#include "SplashImage.h"

#include "exchange/HostStartup.h"
#include "exchange/MarkerFiles.h"
#include "kit/KitResources.h"
#include "kit/PluginSettings.h"
#include "services/process/CrashHandler.h"
#include "services/process/MessageHandler.h"
#include "services/threads/WorkPriority.h"
#include "services/uiscale/UiScale.h"
#include "shell/ApplicationIcon.h"
#include "shell/ApplicationRun.h"
#include "shell/PluginAppInfo.h"
#include "shell/WindowMain.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSplashScreen>
#include <QThreadPool>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

// Reads a whole text file as UTF-8 up to the first NUL; empty when it cannot be opened.
QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

void showStep(QSplashScreen& splash, const QString& message)
{
    splash.showMessage(message, Qt::AlignLeft | Qt::AlignTop, QColor(255, 255, 255, 255));
    QCoreApplication::processEvents();
}

// The start-up box of a failed check; answers whether the run must end.
bool showStartupError(const StartupCheck& check, const QString& styleSheet, QWidget* splash)
{
    if (check.ok)
        return false;
    qCritical().noquote() << check.text << check.detail;
    removeLockFile();
    QMessageBox box;
    box.setText(check.text);
    box.setInformativeText(check.detail + QStringLiteral("\n"));
    box.setIcon(QMessageBox::Critical);
    box.setStyleSheet(styleSheet);
    if (check.fatal) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setButtonText(QMessageBox::Ok, QStringLiteral("Close"));
        splash->close();
    } else {
        box.setInformativeText(check.detail + QStringLiteral("\n\nDo you want to continue?"));
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Abort);
        box.setButtonText(QMessageBox::Ok, QStringLiteral("Continue"));
    }
    return box.exec() != QMessageBox::Ok || check.fatal;
}

void setUpCrashDumps()
{
    // One folder for every run: the first in a new home has no data folder yet, and
    // neither the parent of a folder that does not exist nor anything beside it is known.
    const QString dumps = crashDumpFolder();
    if (dumps.isEmpty())
        qWarning() << "Crash dump folder cannot be created; crashes leave no dump";
    else
        CrashHandler::instance()->setDumpPath(dumps);
}

#if defined(__SANITIZE_ADDRESS__)
// The leak check runs after main. Closing the display unloads the GL driver, and the
// driver's own allocations left at exit then come from an unknown module that no
// suppression by library name matches: every library stays mapped to the end.
int keepLoaded(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void keepLibrariesLoaded()
{
    dl_iterate_phdr(keepLoaded, nullptr);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Before the first thread of the program's own, the GUI's among them.
    Velm::lowerThreadsStartedBeforeMain();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    // Post routines run as the application object goes, before the display closes.
    qAddPostRoutine(keepLibrariesLoaded);
#endif
    // A marker left by an earlier run would make the host take that run's result if
    // this one ends early, whatever box comes first.
    removeImportFile(QCoreApplication::applicationDirPath());
    QApplication::setWindowIcon(applicationIcon());
    qInstallMessageHandler(messageHandler);
    setUpCrashDumps();

    VelmPlugin::installApplicationFonts();
    QSplashScreen splash(splashImage(QSize(dpiScale(640), dpiScale(360))));
    splash.show();
    showStep(splash, QStringLiteral(" Initialization"));

    QCoreApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("pelorin.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlim"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.3"));
    // Before any settings object reads the native store: a file there that
    // could block or crash the settings library is left alone for this run.
    VelmPlugin::guardNativeSettings();

    VelmPlugin::initKitResources();
    const QString rawStyleSheet = readTextFile(QStringLiteral(":/ZBrushStylesheet/stylesheet.css"));
    const QString styleSheet = dpiScaleStyleSheet(rawStyleSheet);
    const PluginAppInfo appInfo(QStringLiteral("Pelorin"), QStringLiteral("Orlim"));

    // Both live until the application object goes (declared after it, destroyed before it).
    const auto surface = std::make_unique<QOffscreenSurface>();
    surface->create();
    const auto context = std::make_unique<QOpenGLContext>();
    context->setShareContext(QOpenGLContext::globalShareContext());
    const bool contextCreated = context->create();

    showStep(splash, QStringLiteral(" Checking application mode"));
    const bool textureMode = isTextureModeArgument(QCoreApplication::arguments());

    showStep(splash, QStringLiteral(" Checking OpenGL version"));
    const QPair<int, int> version = context->format().version();
    const StartupCheck openGL = checkOpenGL(contextCreated, version.first, version.second);
    if (!openGL.ok) {
        qCritical().noquote() << openGL.text << openGL.detail;
        removeLockFile();
        QMessageBox box;
        box.setText(openGL.text);
        box.setInformativeText(openGL.detail);
        box.setIcon(QMessageBox::Critical);
        box.setStyleSheet(styleSheet);
        splash.close();
        box.exec();
        return openGL.exitCode;
    }

    HostSession session;
    session.applicationFolder = QCoreApplication::applicationDirPath();
    for (const StartupStep& step : startupSteps(textureMode)) {
        if (!step.splashMessage.isEmpty())
            showStep(splash, step.splashMessage);
        const StartupCheck check = step.run(session);
        if (showStartupError(check, styleSheet, &splash))
            return check.exitCode;
    }

    VelmPlugin::ApplicationRunSetup run;
    run.appInfo = appInfo;
    run.textureMode = textureMode;
    run.context = context.get();
    run.surface = surface.get();
    run.styleSheet = rawStyleSheet;
    run.shutdownMilliseconds = VelmPlugin::shutdownMillisecondsFromEnvironment();
    run.built = [&splash] { showStep(splash, QStringLiteral(" Done")); };
    run.shown = [&splash](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain&) { splash.finish(&window); };
    const int result = VelmPlugin::runApplicationWindow(session, run);
    // Qt's pool threads (Qt's own image conversions run on them) end here rather than
    // in the static destructors at exit, which the sanitizer build's leak check
    // follows at once.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
