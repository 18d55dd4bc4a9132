// Cancel and the window's close button while a page computes: the run ends at once,
// writes nothing and shows no box. First the orlim executable as the host starts it,
// clicked through the X server's test extension as a user's mouse would (the display is
// this test's alone, as the GUI test runner gives every test executable its own); then
// the window as main assembles it, in this process.
#include "tests/modules/pointcorrespondence/gui/PointPageTestSupport.h"

#include "exchange/HostStartup.h"
#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "kit/PluginSettings.h"
#include "kit/PluginStatusBar.h"
#include "kit/WindowHeader.h"
#include "kit/WindowHeaderButtons.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"
#include "modules/texture/TextureTransferSettings.h"
#include "modules/wrapping/PluginWrappingController.h"
#include "shell/ControllerMain.h"
#include "shell/ControllerTexture.h"
#include "shell/ControllerZuve.h"
#include "shell/HPluginTexture.h"
#include "shell/HPluginWrapping.h"
#include "shell/WindowMain.h"
#include "tests/main/RealProgramSupport.h"
#include "tests/main/XTestInput.h"
#include "tests/support/GoZFileBytes.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>


#include <memory>

namespace {

// Every wait ends on its condition; the bound only ends a run that hangs.
constexpr int kCancelTestHangs = 300000;
// The set-up of the wrapping runs: a base of 6 x 30 x 30 quads on a scan of 6 x 60 x 60,
// whose wrap takes well over ten seconds in the test build.
const QStringList kLongWrapSample = {"--base-divisions", "40", "--scan-divisions", "60"};

// Every file under the folder with its bytes, by path relative to it.
QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), testbytes::readFile(path));
    }
    return files;
}

// Whether the process runs a worker thread: Qt names a thread after its class, and the
// pages' workers run on plain QThreads (the event queue's, the pool's and the GL
// driver's threads are named otherwise).
bool runsWorkerThread(qint64 pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (testbytes::readFile(tasks.filePath(task + "/comm")).trimmed() == "QThread")
            return true;
    return false;
}

void grabScreen(const QString& name)
{
    PointPageTest::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
}

// The window of one run with its controllers, built as main builds them from the
// start-up steps on a sample set-up.
class CancelWindow
{
public:
    CancelWindow(const QString& applicationFolder, bool textureMode)
    {
        m_session.applicationFolder = applicationFolder;
        for (const StartupStep& step : startupSteps(textureMode)) {
            const StartupCheck check = step.run(m_session);
            EXPECT_TRUE(check.ok || !check.fatal) << check.text.toStdString() << " " << check.detail.toStdString();
        }
        window = std::make_unique<VelmPlugin::WindowMain>(!textureMode, textureMode);
        window->setWindowTitle("Orlim");
        window->setAppStyleSheet(VelmPlugin::applicationStyleSheet());
        controller = std::make_unique<VelmPlugin::ControllerMain>(
            window.get(), PluginAppInfo("Pelorin", "Orlim"), textureMode ? 1 : 0, QOpenGLContext::globalShareContext(),
            nullptr, m_session.applicationFolder, m_session.exchangeFolder, m_session.subtoolFiles,
            m_session.textureFlags, m_session.viewportParams, m_session.data.release());
        window->show();
        emit window->windowShown();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), kCancelTestHangs));
        QTest::qWait(50);
    }
    ~CancelWindow()
    {
        controller.reset();
        window.reset();
    }

    QAbstractButton* button(const QString& text) const
    {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    QAbstractButton* closeButton() const
    {
        return window->findChild<VelmPlugin::WindowHeader*>()->buttons()->closeButton();
    }
    VelmPlugin::PluginWrappingController* wrapping() const
    {
        return static_cast<VelmPlugin::ControllerZuve*>(controller->modeController())->wrappingPage()->controller();
    }
    VelmPlugin::HPluginTexture* texturePage() const
    {
        return static_cast<VelmPlugin::ControllerTexture*>(controller->modeController())->texturePage();
    }

    std::unique_ptr<VelmPlugin::WindowMain> window;
    std::unique_ptr<VelmPlugin::ControllerMain> controller;

private:
    HostSession m_session;
};

QPoint centerOnScreen(QAbstractButton* button)
{
    return button ? button->mapToGlobal(button->rect().center()) : QPoint();
}

// Records every message box that opens while it lives, and accepts it so that nothing
// waits for an answer that would never come.
class MessageBoxWatch
{
public:
    MessageBoxWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->accept();
            }
        });
        m_timer.start(20);
    }
    QStringList shown;

private:
    QTimer m_timer;
};

class CancelDuringWork : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    void TearDown() override { overrideDpiScaleFactor(1.0); }

    void makeSample(const QString& root, const QStringList& arguments)
    {
        ASSERT_EQ(QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL, QStringList{"--out", root} + arguments), 0);
    }
    QString appFolder() const { return m_root.filePath("app"); }
    QString exchangeFolder() const { return m_root.filePath("exchange"); }

    PointPageTest::SettingsSandbox m_settings;
    QTemporaryDir m_root;
};

// The executable on a set-up whose wrap takes long: Start Wrapping, then Cancel two
// seconds in. The process ends with 0 within three seconds of the click, the exchange
// folder is byte for byte as it was, and the host is not told to import.
TEST_F(CancelDuringWork, CancelTwoSecondsIntoAWrapEndsTheProgramAtOnceAndWritesNothing)
{
    XTestInput input;
    ASSERT_TRUE(input.isValid()) << "no X display";
    // Where the program's buttons lie: it lays out its window as this process does, on
    // the same screen with the same style sheet, from a set-up made the same way.
    QTemporaryDir layoutRoot;
    ASSERT_NO_FATAL_FAILURE(makeSample(layoutRoot.path(), kLongWrapSample));
    QPoint next, startWrapping, cancel;
    {
        overrideDpiScaleFactor(1.0);
        CancelWindow layout(layoutRoot.filePath("app"), false);
        next = centerOnScreen(layout.button(">"));
        cancel = centerOnScreen(layout.button("Cancel"));
        QTest::mouseClick(layout.button(">"), Qt::LeftButton);
        QTest::qWait(50);
        startWrapping = centerOnScreen(layout.button("Start Wrapping"));
    }
    ASSERT_FALSE(next.isNull() || cancel.isNull() || startWrapping.isNull());

    ASSERT_NO_FATAL_FAILURE(RealProgram::makeSampleWithProgram(m_root.path(), kLongWrapSample));
    const QString program = RealProgram::programIn(m_root.path());
    const QMap<QString, QByteArray> exchangeBefore = folderBytes(exchangeFolder());

    QProcess process;
    QProcessEnvironment environment = RealProgram::freshHomeEnvironment(m_root.path());
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_root.path());
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted(kCancelTestHangs));

    QString log;
    QElapsedTimer clock;
    clock.start();
    qint64 lastStartClick = -1, wrapStarted = -1, cancelClicked = -1;
    int grabsAfterCancel = 0;
    while (!process.waitForFinished(50) && clock.elapsed() < kCancelTestHangs) {
        log += QString::fromLocal8Bit(process.readAll());
        const qint64 now = clock.elapsed();
        if (cancelClicked >= 0) {
            // What the user sees while the program still runs after the click.
            const qint64 grabAt[] = {300, 1000, 5000};
            if (grabsAfterCancel < 3 && now - cancelClicked >= grabAt[grabsAfterCancel]) {
                grabScreen(QString("cancel-program-%1ms-after-cancel").arg(grabAt[grabsAfterCancel]));
                ++grabsAfterCancel;
            }
            // Longer than the rest of the wrap would take: a box left open holds the
            // program for ever.
            if (now - cancelClicked > 60000)
                break;
        } else if (wrapStarted < 0) {
            if (runsWorkerThread(process.processId())) {
                wrapStarted = now;
            } else if (log.contains("File: Scan") && (lastStartClick < 0 || now - lastStartClick >= 1000)) {
                // The window may not be up yet; clicks that meet nothing are repeated.
                input.click(next);
                input.click(startWrapping);
                lastStartClick = now;
            }
        } else if (now - wrapStarted >= 2000) {
            grabScreen("cancel-program-wrapping");
            input.click(cancel);
            cancelClicked = clock.elapsed();
        }
    }
    const qint64 ended = clock.elapsed();
    if (process.state() != QProcess::NotRunning) {
        grabScreen("cancel-program-still-running");
        process.kill();
        process.waitForFinished();
    }
    log += QString::fromLocal8Bit(process.readAll());

    ASSERT_GE(cancelClicked, 0) << log.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
    EXPECT_LE(ended - cancelClicked, 3000) << log.toStdString();
    EXPECT_TRUE(log.contains("Wrapping page: the wrapping is cancelled")) << log.toStdString();
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
    EXPECT_FALSE(QFile::exists(appFolder() + "/lock"));
}

// The window in this process: Cancel or the title bar's close button while the wrap
// fits. The run's loop ends with 0, and taking the pages down stops the wrap: no result
// reaches the scene data, no box opens, nothing is written.
struct EndOfRun
{
    const char* name;
    QAbstractButton* (*button)(const CancelWindow&);
};

void PrintTo(const EndOfRun& end, std::ostream* out)
{
    *out << end.name;
}

class CancelWrapInTheWindow : public CancelDuringWork, public ::testing::WithParamInterface<EndOfRun>
{};

TEST_P(CancelWrapInTheWindow, StopsTheWrapWithoutAResultOrABox)
{
    ASSERT_NO_FATAL_FAILURE(makeSample(m_root.path(), kLongWrapSample));
    const QMap<QString, QByteArray> exchangeBefore = folderBytes(exchangeFolder());
    MessageBoxWatch boxes;
    auto run = std::make_unique<CancelWindow>(appFolder(), false);
    int results = 0;
    QObject::connect(run->wrapping(), &VelmPlugin::PluginWrappingController::sendWrappedVertices,
                     [&results] { ++results; });
    QTest::mouseClick(run->button(">"), Qt::LeftButton);
    QAbstractButton* startWrapping = run->button("Start Wrapping");
    ASSERT_NE(startWrapping, nullptr);
    QTest::mouseClick(startWrapping, Qt::LeftButton);
    ASSERT_TRUE(run->wrapping()->isWrapping());
    // The fit is under way once the status line names a level.
    VelmPlugin::PluginStatusBar* status = run->window->statusLine();
    ASSERT_TRUE(
        QTest::qWaitFor([status] { return status->text().startsWith("Wrapping (subdivision"); }, kCancelTestHangs))
        << status->text().toStdString();
    grabScreen(QString("cancel-window-%1-wrapping").arg(GetParam().name));

    QAbstractButton* end = GetParam().button(*run);
    ASSERT_NE(end, nullptr);
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, [end] { QTest::mouseClick(end, Qt::LeftButton); });
    click.start(0);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(run->wrapping()->isWrapping()); // the click ends the loop, not the wrap
    run->controller.reset();
    grabScreen(QString("cancel-window-%1-ended").arg(GetParam().name));
    run.reset();

    EXPECT_EQ(results, 0);
    EXPECT_EQ(boxes.shown, QStringList());
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, CancelWrapInTheWindow,
                         ::testing::Values(EndOfRun{"Cancel", [](const CancelWindow& w) { return w.button("Cancel"); }},
                                           EndOfRun{"CloseButton",
                                                    [](const CancelWindow& w) { return w.closeButton(); }}),
                         [](const ::testing::TestParamInfo<EndOfRun>& info) { return std::string(info.param.name); });

// Texture mode with an output of 4096 x 4096 texels: Project, then Cancel while the
// status line shows the projection at work. The click, a real one through the X server,
// ends the run at once: the projection's remaining tiles are dropped and no texture
// reaches the page, the scene data or the exchange folder.
TEST_F(CancelDuringWork, CancelDuringATextureProjectionEndsTheRunWithoutTheTexture)
{
    XTestInput input;
    ASSERT_TRUE(input.isValid()) << "no X display";
    ASSERT_NO_FATAL_FAILURE(
        makeSample(m_root.path(), {"--base-divisions", "8", "--scan-divisions", "20", "--textures"}));
    {
        // The store the page reads at its start is the one of this executable's folder.
        QSettings native;
        VelmPlugin::writeStartKeys(native, exchangeFolder());
        VelmPlugin::TextureTransferSettings settings;
        settings.width = settings.height = 4096;
        VelmPlugin::writeTextureTransferSettings(*VelmPlugin::openInstallationSettings(), settings);
    }
    const QMap<QString, QByteArray> exchangeBefore = folderBytes(exchangeFolder());
    MessageBoxWatch boxes;
    auto run = std::make_unique<CancelWindow>(appFolder(), true);
    VelmPlugin::HPluginTexture* page = run->texturePage();
    int textures = 0;
    QObject::connect(page->controller(), &VelmPlugin::PluginTextureController::updateTexture,
                     [&textures] { ++textures; });
    const QPoint cancel = centerOnScreen(run->button("Cancel"));
    ASSERT_FALSE(cancel.isNull());
    VelmPlugin::PluginStatusBar* status = run->window->statusLine();

    // Both timers fire inside the loops the run enters, the projection's own included.
    bool clicked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!clicked && status->text().startsWith("Texture projection")) {
            grabScreen("cancel-texture-projecting");
            input.click(cancel);
            clicked = true;
        }
    });
    watch.start(20);
    QTimer project;
    project.setSingleShot(true);
    QObject::connect(&project, &QTimer::timeout,
                     [page] { QTest::mouseClick(page->widget()->bar()->projectButton(), Qt::LeftButton); });
    project.start(0);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    watch.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(textures, 0);
    run.reset();

    EXPECT_EQ(boxes.shown, QStringList());
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
}

} // namespace
