// Cancel and the window's close button while a page computes: the run ends at once,
// writes nothing and shows no box. First the orlim executable as the host starts it,
// clicked through the X server's test extension as a user's mouse would (the display is
// this test's alone, as the GUI test runner gives every test executable its own); then
// the program's own run of the window (runApplicationWindow, as main calls it after the
// start-up steps), in this process.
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
#include "services/progress/ProgressNotifier.h"
#include "shell/ApplicationRun.h"
#include "shell/ControllerMain.h"
#include "shell/ControllerTexture.h"
#include "shell/ControllerZuve.h"
#include "shell/HPluginTexture.h"
#include "shell/HPluginWrapping.h"
#include "shell/WindowMain.h"
#include "tests/main/RealProgramSupport.h"
#include "tests/support/GoZFileBytes.h"
#include "tests/support/XServerUser.h"

#include <QAbstractButton>
#include <QAction>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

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

// The ids of the process's threads named `name` (Qt names a thread after its class).
QStringList threadsNamed(const QString& process, const QByteArray& name)
{
    QStringList named;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (testbytes::readFile(tasks.filePath(task + "/comm")).trimmed() == name)
            named << task;
    return named;
}

// Whether the process still runs on its own: it has not begun to end (its first thread
// neither a zombie nor flagged as exiting, which the kernel does before it takes the
// other threads down) and has not ended.
bool runsOnItsOwn(qint64 pid)
{
    const QByteArray stat = testbytes::readFile(QString("/proc/%1/stat").arg(pid));
    // After the command's closing bracket: the state (3rd field), then the flags (9th).
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 7)
        return false;
    const unsigned exitingFlag = 0x4; // PF_EXITING
    const char state = fields[0].isEmpty() ? 'X' : fields[0][0];
    return state != 'Z' && state != 'X' && (fields[6].toUInt() & exitingFlag) == 0;
}

// The processor time the process's first thread (its GUI thread) has spent so far, in
// nanoseconds, as of that thread's last tick or switch (-1 when it cannot be read).
qint64 firstThreadNanoseconds(qint64 pid)
{
    const QByteArray schedstat = testbytes::readFile(QString("/proc/%1/task/%1/schedstat").arg(pid));
    bool ok = false;
    const qint64 spent = schedstat.split(' ').value(0).toLongLong(&ok);
    return ok ? spent : -1;
}

// The processor time a running process has spent so far, all its threads together,
// in seconds (-1 when it cannot be read).
double processorSeconds(qint64 pid)
{
    const QByteArray stat = testbytes::readFile(QString("/proc/%1/stat").arg(pid));
    // The fields after the command's closing bracket start with the third, the state;
    // user and system time are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The processor time of the children this process has waited for, in seconds.
double waitedChildrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The processor time spent so far by the whole process (ended threads included) and
// by each of its threads but the texture projection's ("Texture tiles"), which end
// with the projection, in nanoseconds. A thread is read through its processor-time
// clock (Linux encodes a thread's id into a clock id: the id's complement shifted by
// three, with the per-thread and scheduler bits), which brings a running thread's
// count up to date; the schedstat file shows it as of the thread's last tick or
// switch, which can be a few milliseconds old. The threads are read one after the
// other while they run, the reading thread among them: the process's time is read
// before and after them, so that a difference of two readings bounds the tiles' time
// from above, whatever ran during the readings.
struct ProcessorTimes
{
    qint64 processFirst = 0;
    qint64 processLast = 0;
    QMap<QString, qint64> others; // by thread id
};

qint64 processNanoseconds()
{
    timespec process{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    return nanoseconds(process);
}

ProcessorTimes processorTimesNow()
{
    ProcessorTimes times;
    times.processFirst = processNanoseconds();
    const QStringList tiles = threadsNamed(QStringLiteral("self"), "Texture tiles");
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tiles.contains(task))
            continue;
        const clockid_t clock = clockid_t((~task.toUInt() << 3) | 4u | 2u);
        timespec spent{};
        if (clock_gettime(clock, &spent) == 0)
            times.others.insert(task, nanoseconds(spent));
    }
    times.processLast = processNanoseconds();
    return times;
}

// At least what the projection's tile threads spent since `before`, also when they
// have ended since: the process's time less what every other thread spent meanwhile
// (a thread that is new since counts whole, one that has ended since counts as tiles
// for what it spent after `before`). Never negative.
qint64 tileNanosecondsSince(const ProcessorTimes& before)
{
    const ProcessorTimes now = processorTimesNow();
    qint64 others = 0;
    for (auto it = now.others.cbegin(); it != now.others.cend(); ++it)
        others += it.value() - before.others.value(it.key(), 0);
    return now.processLast - before.processFirst - others;
}

void grabScreen(const QString& name)
{
    PointPageTest::saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
}

QAbstractButton* buttonIn(const QWidget& window, const QString& text)
{
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

QAbstractButton* closeButtonOf(const VelmPlugin::WindowMain& window)
{
    return window.findChild<VelmPlugin::WindowHeader*>()->buttons()->closeButton();
}

VelmPlugin::PluginWrappingController* wrappingOf(VelmPlugin::ControllerMain& controller)
{
    return static_cast<VelmPlugin::ControllerZuve*>(controller.modeController())->wrappingPage()->controller();
}

VelmPlugin::HPluginTexture* texturePageOf(VelmPlugin::ControllerMain& controller)
{
    return static_cast<VelmPlugin::ControllerTexture*>(controller.modeController())->texturePage();
}

// One run of the program's window on a sample set-up, in this process: the start-up
// steps as main runs them, then the program's own run (runApplicationWindow); shown
// runs once the window is exposed, before the application's loop. A cancelled run
// does not leave at once as the program does: it waits for its work and takes the
// window down, so that the test sees what the work did after the cancel. Work that
// outlives the shutdown bound ends this process with a message (the program would
// leave there, writing nothing): the test fails rather than passing on. The bound is
// longer than the program's: the sanitizer build on a loaded machine is slower than
// any user's, and what the tests check of the work's end does not hang on a clock.
// With the program's own end of the process (programsOwnEnd), the run ends this
// process as it ends the program.
int runTheProgramsWindow(const QString& applicationFolder, bool textureMode,
                         const std::function<void(VelmPlugin::WindowMain&, VelmPlugin::ControllerMain&)>& shown,
                         bool programsOwnEnd = false)
{
    HostSession session;
    session.applicationFolder = applicationFolder;
    for (const StartupStep& step : startupSteps(textureMode)) {
        const StartupCheck check = step.run(session);
        EXPECT_TRUE(check.ok || !check.fatal) << check.text.toStdString() << " " << check.detail.toStdString();
    }
    VelmPlugin::ApplicationRunSetup setup;
    setup.textureMode = textureMode;
    setup.context = QOpenGLContext::globalShareContext();
    setup.styleSheet = VelmPlugin::applicationStyleSheet();
    setup.shown = [&shown](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain& controller) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kCancelTestHangs));
        QTest::qWait(50);
        shown(window, controller);
    };
    setup.leaveAtOnceWhenCancelled = programsOwnEnd;
    if (!programsOwnEnd) {
        setup.shutdownMilliseconds = 5000;
        setup.endProcess = [](int) {
            std::fprintf(stderr, "The run's work did not stop within the shutdown bound\n");
            std::abort();
        };
    }
    return VelmPlugin::runApplicationWindow(session, setup);
}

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

// The executable on a set-up whose wrap takes long (well over ten seconds of its
// processor time): Start Wrapping, then Cancel two seconds in, while the wrap's thread
// still runs. The process ends with 0 and at once: it spends under five seconds of
// processor time after the click, all threads together (about half a second here; a
// wrap left to run on spends some thirty), which a busy machine does not stretch as it
// stretches the wall clock (the cancel benchmark times the wall clock), and its end of
// the run says that it left after the cancel, without waiting for the work (whose
// stop on its cancel the tests in this process see). The exchange folder is byte for
// byte as it was, the host is not told to import, and its lock marker is gone. The
// program leaves without waiting for the wrap: the wrap's thread hands its cancelled
// result to the GUI thread and waits until that takes it, and once it is gone the GUI
// thread spends under 20 ms of processor time before the process ends (a wait for the
// work would see the thread end first and the program go on without it, taking its
// pages and window down).
TEST_F(CancelDuringWork, CancelTwoSecondsIntoAWrapEndsTheProgramAtOnceAndWritesNothing)
{
    kittest::XServerUser input;
    ASSERT_TRUE(input.isValid()) << "no X display";
    // Where the program's buttons lie: it lays out its window as this process does, on
    // the same screen with the same style sheet, from a set-up made the same way.
    QTemporaryDir layoutRoot;
    ASSERT_NO_FATAL_FAILURE(makeSample(layoutRoot.path(), kLongWrapSample));
    QPoint next, startWrapping, cancel;
    overrideDpiScaleFactor(1.0);
    runTheProgramsWindow(layoutRoot.filePath("app"), false,
                         [&](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain&) {
                             next = centerOnScreen(buttonIn(window, ">"));
                             cancel = centerOnScreen(buttonIn(window, "Cancel"));
                             QTest::mouseClick(buttonIn(window, ">"), Qt::LeftButton);
                             QTest::qWait(50);
                             startWrapping = centerOnScreen(buttonIn(window, "Start Wrapping"));
                             QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
                         });
    ASSERT_FALSE(next.isNull() || cancel.isNull() || startWrapping.isNull());

    ASSERT_NO_FATAL_FAILURE(RealProgram::makeSampleWithProgram(m_root.path(), kLongWrapSample));
    const QString program = RealProgram::programIn(m_root.path());
    const QMap<QString, QByteArray> exchangeBefore = folderBytes(exchangeFolder());

    const double childrenBefore = waitedChildrenSeconds();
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
    QString wrapThread;
    const auto wrapThreadRuns = [&process, &wrapThread] {
        return QFileInfo::exists(QString("/proc/%1/task/%2").arg(process.processId()).arg(wrapThread));
    };
    double processorAtTheClick = -1.0;
    bool wrappingAtTheClick = false;
    while (cancelClicked < 0 && clock.elapsed() < kCancelTestHangs && !process.waitForFinished(50)) {
        log += QString::fromLocal8Bit(process.readAll());
        const qint64 now = clock.elapsed();
        if (wrapStarted < 0) {
            // The pages' workers run on plain QThreads (the event queue's, the pool's and
            // the GL driver's threads are named otherwise).
            const QStringList workers = threadsNamed(QString::number(process.processId()), "QThread");
            if (!workers.isEmpty()) {
                wrapStarted = now;
                // The wrap's own thread is the first: those it starts (its solver's teams)
                // take the name of the thread that made them, and come after it.
                for (const QString& worker : workers)
                    if (wrapThread.isEmpty() || worker.toLongLong() < wrapThread.toLongLong())
                        wrapThread = worker;
            } else if (log.contains("File: Scan") && (lastStartClick < 0 || now - lastStartClick >= 1000)) {
                // The window may not be up yet; clicks that meet nothing are repeated.
                input.click(next);
                input.click(startWrapping);
                lastStartClick = now;
            }
        } else if (now - wrapStarted >= 2000) {
            grabScreen("cancel-program-wrapping");
            // The wrap's thread is there right before the click, and its end is
            // reported only after it (below): the click meets a running wrap.
            wrappingAtTheClick = wrapThreadRuns();
            processorAtTheClick = processorSeconds(process.processId());
            input.click(cancel);
            cancelClicked = clock.elapsed();
        }
    }
    // From the click to the process's end, polled without anything else in between:
    // what the GUI thread spends, as long as the process runs on its own, from the first
    // look that finds the wrap's thread gone. The process's end kills the wrap's thread
    // before it flags the GUI thread as exiting, and the wrap's cancelled result can
    // reach the GUI thread in the loop's last round, so the thread may be gone a moment
    // before; but the GUI thread then spends next to nothing until it exits, where a
    // program that waited for the work would take its pages and window down.
    qint64 ended = -1;
    qint64 guiAtTheWrapsEnd = -1, guiAfterTheWrapsEnd = 0;
    if (cancelClicked >= 0) {
        while (ended < 0 && clock.elapsed() - cancelClicked < 60000) {
            if (process.waitForFinished(1)) {
                ended = clock.elapsed();
            } else if (!wrapThreadRuns()) {
                // Read before the look at the process's state: spent while it ran on.
                const qint64 gui = firstThreadNanoseconds(process.processId());
                if (gui < 0 || !runsOnItsOwn(process.processId()))
                    continue;
                if (guiAtTheWrapsEnd < 0)
                    guiAtTheWrapsEnd = gui;
                guiAfterTheWrapsEnd = std::max(guiAfterTheWrapsEnd, gui - guiAtTheWrapsEnd);
            }
        }
    }
    if (process.state() != QProcess::NotRunning) {
        grabScreen("cancel-program-still-running");
        process.kill();
        process.waitForFinished();
    }
    log += QString::fromLocal8Bit(process.readAll());

    ASSERT_GE(cancelClicked, 0) << log.toStdString();
    EXPECT_TRUE(wrappingAtTheClick);
    ASSERT_GE(ended, 0) << log.toStdString();
    EXPECT_LT(guiAfterTheWrapsEnd, 20000000)
        << "the GUI thread ran on for " << guiAfterTheWrapsEnd / 1000 << " us of processor time after the wrap's "
        << "thread had ended, and the process ended " << ended - cancelClicked << " ms after the click\n"
        << log.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
    // The whole run's processor time, known once the process has been waited for.
    const double processorAfterTheClick = waitedChildrenSeconds() - childrenBefore - processorAtTheClick;
    ASSERT_GE(processorAtTheClick, 0.0);
    EXPECT_LT(processorAfterTheClick, 5.0) << "ended " << ended - cancelClicked << " ms after the click\n"
                                           << log.toStdString();
    // Said by the page only when its wrap still runs as the cancel comes.
    EXPECT_TRUE(log.contains("Wrapping page: the wrapping is cancelled")) << log.toStdString();
    EXPECT_TRUE(log.contains("End of the run: cancelled; the program leaves without waiting for the pages' work"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("did not stop within")) << log.toStdString();
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
    EXPECT_FALSE(QFile::exists(appFolder() + "/lock"));
}

// Cancel taken before the application's loop has started (the program's splash waits
// for the window, and takes the user's clicks meanwhile): the window is hidden at the
// click, and the loop that then starts still ends the run, with 0.
TEST_F(CancelDuringWork, ACancelTakenBeforeTheLoopRunsStillEndsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(makeSample(m_root.path(), {}));
    QObject guard;
    const int exitCode =
        runTheProgramsWindow(appFolder(), false, [&guard](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain&) {
            QTest::mouseClick(buttonIn(window, "Cancel"), Qt::LeftButton);
            EXPECT_FALSE(window.isVisible());
            // Only a run that would otherwise never end meets this.
            QTimer::singleShot(kCancelTestHangs, &guard, [] {
                ADD_FAILURE() << "the run did not end";
                QCoreApplication::exit(1);
            });
        });
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
}

// The program's run of the window in this process: Cancel or the title bar's close
// button while a round of the wrap fits. The run ends with 0, and the fit stops: its
// thread ends within the run's shutdown bound (or this process ends, failing), and
// after the click the fit posts at most the reports of the iteration it was in, where
// it would go on through the round's iterations if nothing but the end of the round
// stopped it. What the fit posted after the click is told from what it posted before
// (and a busy machine delivers late) by a marker posted to the notifier at the click:
// reports reach the notifier in the order they were posted. No result reaches the
// scene data, no box opens, nothing is written.
struct EndOfRun
{
    const char* name;
    QAbstractButton* (*button)(const VelmPlugin::WindowMain&);
};

void PrintTo(const EndOfRun& end, std::ostream* out)
{
    *out << end.name;
}

class CancelWrapInTheWindow : public CancelDuringWork, public ::testing::WithParamInterface<EndOfRun>
{};

// Posted to the progress notifier at a moment: whatever reaches the notifier after it
// was posted after that moment. Counts as delivered once the notifier takes it (the
// notifier swallows every event).
class PostedAfterMarker : public QObject
{
public:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    PostedAfterMarker() { ProgressNotifier::instance()->installEventFilter(this); }
    ~PostedAfterMarker() override { ProgressNotifier::instance()->removeEventFilter(this); }
    void post() { QCoreApplication::postEvent(ProgressNotifier::instance(), new QEvent(type())); }
    bool delivered() const { return m_delivered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type())
            m_delivered = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_delivered = false;
};

TEST_P(CancelWrapInTheWindow, StopsTheFitWithoutAResultOrABox)
{
    ASSERT_NO_FATAL_FAILURE(makeSample(m_root.path(), kLongWrapSample));
    const QMap<QString, QByteArray> exchangeBefore = folderBytes(exchangeFolder());
    MessageBoxWatch boxes;
    int results = 0;
    bool clicked = false, wrappingAtTheClick = false;
    PostedAfterMarker theClick;
    QStringList reportsAfterTheClick;
    const int exitCode = runTheProgramsWindow(
        appFolder(), false, [&](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain& controller) {
            VelmPlugin::PluginWrappingController* wrapping = wrappingOf(controller);
            QObject::connect(wrapping, &VelmPlugin::PluginWrappingController::sendWrappedVertices,
                             [&results] { ++results; });
            QTest::mouseClick(buttonIn(window, ">"), Qt::LeftButton);
            QAbstractButton* startWrapping = buttonIn(window, "Start Wrapping");
            ASSERT_NE(startWrapping, nullptr);
            QAbstractButton* end = GetParam().button(window);
            ASSERT_NE(end, nullptr);
            // Reports arrive on this thread; the click comes as a round's fit starts.
            QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, &window,
                             [&, wrapping, end](QString text, int) {
                                 if (theClick.delivered()) {
                                     reportsAfterTheClick << text;
                                 } else if (!clicked && text.contains(", solving (at most")) {
                                     clicked = true;
                                     grabScreen(QString("cancel-window-%1-wrapping").arg(GetParam().name));
                                     wrappingAtTheClick = wrapping->isWrapping();
                                     QTest::mouseClick(end, Qt::LeftButton);
                                     theClick.post();
                                 }
                             });
            QTest::mouseClick(startWrapping, Qt::LeftButton);
            ASSERT_TRUE(wrapping->isWrapping());
        });
    // Reports posted before the wrap's thread ended and not yet delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(theClick.delivered());
    grabScreen(QString("cancel-window-%1-ended").arg(GetParam().name));

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(wrappingAtTheClick);
    // The fit's own reports: its iterations and solver steps, and a round done.
    QStringList fitReports;
    for (const QString& text : reportsAfterTheClick)
        if (!text.contains("pairing with the scan") && !text.contains(": starting"))
            fitReports << text;
    EXPECT_LE(fitReports.size(), 1) << fitReports.join("\n").toStdString();
    EXPECT_EQ(results, 0);
    EXPECT_EQ(boxes.shown, QStringList());
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
    EXPECT_FALSE(QFile::exists(appFolder() + "/lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, CancelWrapInTheWindow,
    ::testing::Values(EndOfRun{"Cancel", [](const VelmPlugin::WindowMain& w) { return buttonIn(w, "Cancel"); }},
                      EndOfRun{"CloseButton", [](const VelmPlugin::WindowMain& w) { return closeButtonOf(w); }}),
    [](const ::testing::TestParamInfo<EndOfRun>& info) { return std::string(info.param.name); });

// Texture mode with an output of 4096 x 4096 texels: Project, then Cancel while the
// status line shows the projection at work, once a few tiles per tile thread are done.
// The click, a real one through the X server, is taken while the projection waits, also
// on a loaded machine, and ends the run at once: the window is gone before the
// projection returns, its tiles are dropped and no texture reaches the page, the scene
// data or the exchange folder. The tiles stop within a column: from the cancel on, the
// tile threads spend less than four columns of a tile (a tile is 128 columns wide) per
// thread, where tiles that ran on to their end would spend a good part of one each. A
// tile is measured by what the threads spent from the first tile report to the cancel
// over the tiles reported done; processor time, which a busy machine does not stretch.
TEST_F(CancelDuringWork, CancelDuringATextureProjectionEndsTheRunWithoutTheTexture)
{
    kittest::XServerUser input;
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
    int textures = 0, tilesDone = 0, tilesAtTheStart = -1, tilesAtTheCancel = -1;
    bool clicked = false, shownAtTheProjectionsEnd = true;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    ProcessorTimes atTheStart, atTheCancel;
    qint64 tilesUpToTheCancel = -1, tilesAfterTheCancel = -1;
    // Both timers fire inside the loops the run enters, the projection's own included.
    QTimer watch, project;
    project.setSingleShot(true);
    const int exitCode = runTheProgramsWindow(
        appFolder(), true, [&](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain& controller) {
            VelmPlugin::HPluginTexture* page = texturePageOf(controller);
            VelmPlugin::PluginTextureController* texture = page->controller();
            QObject::connect(texture, &VelmPlugin::PluginTextureController::updateTexture, [&textures] { ++textures; });
            // The projection has returned, its tiles with it; the window went at the
            // click, before it.
            QObject::connect(texture, &VelmPlugin::PluginTextureController::transferFinished, &window, [&] {
                shownAtTheProjectionsEnd = window.isVisible();
                if (tilesAtTheCancel >= 0)
                    tilesAfterTheCancel = tileNanosecondsSince(atTheCancel);
            });
            QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, &window,
                             [&](QString text, int value) {
                                 if (text != "Texture projection")
                                     return;
                                 if (tilesAtTheStart < 0) {
                                     tilesAtTheStart = value;
                                     atTheStart = processorTimesNow();
                                 }
                                 tilesDone = value;
                             });
            // Connected after the run's own handler, which cancels the projection.
            QObject::connect(&window, &VelmPlugin::WindowMain::cancelClicked, &window, [&] {
                if (tilesAtTheCancel >= 0 || tilesAtTheStart < 0)
                    return;
                tilesUpToTheCancel = tileNanosecondsSince(atTheStart);
                atTheCancel = processorTimesNow();
                tilesAtTheCancel = tilesDone;
            });
            const QPoint cancel = centerOnScreen(buttonIn(window, "Cancel"));
            ASSERT_FALSE(cancel.isNull());
            VelmPlugin::PluginStatusBar* status = window.statusLine();
            QObject::connect(&watch, &QTimer::timeout, [&, status, cancel] {
                if (!clicked && status->text().startsWith("Texture projection")
                    && tilesDone - tilesAtTheStart >= 4 * threads) {
                    grabScreen("cancel-texture-projecting");
                    input.click(cancel);
                    clicked = true;
                }
            });
            watch.start(20);
            QObject::connect(&project, &QTimer::timeout,
                             [page] { QTest::mouseClick(page->widget()->bar()->projectButton(), Qt::LeftButton); });
            project.start(0);
        });
    watch.stop();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(shownAtTheProjectionsEnd);
    EXPECT_EQ(textures, 0);
    EXPECT_EQ(boxes.shown, QStringList());
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));

    ASSERT_GT(tilesAtTheCancel, tilesAtTheStart);
    ASSERT_GE(tilesAfterTheCancel, 0);
    const double meanTile = double(tilesUpToTheCancel) / double(tilesAtTheCancel - tilesAtTheStart);
    EXPECT_LT(double(tilesAfterTheCancel), threads * meanTile / 32.0)
        << threads << " threads, " << tilesAtTheCancel - tilesAtTheStart << " tiles done in "
        << tilesUpToTheCancel / 1000000 << " ms of the tile threads' processor time, " << tilesAfterTheCancel / 1000
        << " us after the cancel";
}

// Said by the run below once its end has begun and will never return.
const char kEndWaitsForever[] = "The end of the run waits forever";
// The environment variable that hands the run its set-up's application folder.
const char kNeverEndingRunFolder[] = "ORLIM_TEST_NEVER_ENDING_RUN_FOLDER";

// Blocks forever on the window's hide, which the end of the run does first, inside the
// shutdown bound: the stand-in for a page's work that never returns. A watch ends the
// process a minute later, so that a run without its bound fails instead of hanging.
class EndThatNeverReturns : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            std::fprintf(stderr, "%s\n", kEndWaitsForever);
            std::fflush(stderr);
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::minutes(1));
                std::fprintf(stderr, "The process outlived its shutdown bound\n");
                std::_Exit(4);
            }).detach();
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's own run of the window, with the program's own end of the process,
// on the set-up named by kNeverEndingRunFolder; started as a process of its own by the
// test below, never by itself.
TEST_F(CancelDuringWork, DISABLED_RunWhoseEndNeverReturns)
{
    const QString applicationFolder = qEnvironmentVariable(kNeverEndingRunFolder);
    ASSERT_FALSE(applicationFolder.isEmpty());
    runTheProgramsWindow(
        applicationFolder, false,
        [](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain&) {
            window.installEventFilter(new EndThatNeverReturns);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        },
        true);
    ADD_FAILURE() << "the run returned";
}

// The end of the run waits for work that never returns: the process still ends, with
// the loop's exit code 0, its bound after the end began (well before the watch's
// minute) and saying so, the host's lock marker is gone, and nothing is written to the
// exchange folder, nor the import marker.
TEST_F(CancelDuringWork, AnEndOfTheRunThatNeverReturnsEndsTheProcessAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeSample(m_root.path(), {}));
    const QString lock = appFolder() + "/lock";
    if (!QFile::exists(lock))
        testbytes::writeFile(lock, QByteArray());
    const QMap<QString, QByteArray> exchangeBefore = folderBytes(exchangeFolder());

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kNeverEndingRunFolder, appFolder());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=CancelDuringWork.DISABLED_RunWhoseEndNeverReturns"});
    ASSERT_TRUE(run.waitForStarted(kCancelTestHangs));
    QString log;
    bool lockedAtTheEnd = false;
    while (!log.contains(kEndWaitsForever) && run.waitForReadyRead(kCancelTestHangs))
        log += QString::fromLocal8Bit(run.readAll());
    lockedAtTheEnd = QFile::exists(lock);
    ASSERT_TRUE(run.waitForFinished(kCancelTestHangs)) << log.toStdString();
    log += QString::fromLocal8Bit(run.readAll());

    EXPECT_TRUE(log.contains(kEndWaitsForever)) << log.toStdString();
    EXPECT_TRUE(log.contains("End of the run: the pages' work did not stop within 400 ms")) << log.toStdString();
    EXPECT_TRUE(lockedAtTheEnd);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << log.toStdString();
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(folderBytes(exchangeFolder()), exchangeBefore);
    EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
}

// The settings a user changes in a run are kept however the run ends: Cancel, the title
// bar's close button, Done, and a Done whose end waits for work that never returns (the
// process then ends from the shutdown bound's thread). Each end is the program's own
// (runApplicationWindow as main calls it, in a process of its own): a run ticks "Sync
// Views" and turns the base mesh's wireframe on in the View menu, then ends; the next
// run, started in the same home, shows both as they were left.
const char kSettingsRunFolder[] = "ORLIM_TEST_SETTINGS_RUN_FOLDER";
const char kSettingsRunStore[] = "ORLIM_TEST_SETTINGS_RUN_STORE";
// The end of the run (a name of kSettingsEnds), or "look" for the run that shows them.
const char kSettingsRunEnd[] = "ORLIM_TEST_SETTINGS_RUN_END";

struct SettingsEnd
{
    const char* name;
    // Where the run's end is clicked.
    QAbstractButton* (*button)(const VelmPlugin::WindowMain&);
    bool endNeverReturns;
};

const SettingsEnd kSettingsEnds[] = {
    {"Cancel", [](const VelmPlugin::WindowMain& w) { return buttonIn(w, "Cancel"); }, false},
    {"CloseButton", [](const VelmPlugin::WindowMain& w) { return closeButtonOf(w); }, false},
    {"Done", [](const VelmPlugin::WindowMain& w) { return buttonIn(w, "Done"); }, false},
    {"DoneWhoseEndNeverReturns", [](const VelmPlugin::WindowMain& w) { return buttonIn(w, "Done"); }, true},
};

void PrintTo(const SettingsEnd& end, std::ostream* out)
{
    *out << end.name;
}

QAction* viewAction(const VelmPlugin::WindowMain& window, const QString& text)
{
    for (QAction* action : window.viewMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// What the run shows of the two settings, as "Sync Views ticked, Basemesh Wireframe on".
std::string shownSettings(const VelmPlugin::WindowMain& window)
{
    QAbstractButton* sync = buttonIn(window, "Sync Views");
    QAction* wireframe = viewAction(window, "Basemesh Wireframe");
    if (!sync || !wireframe)
        return "no Sync Views box or no Basemesh Wireframe item";
    return std::string("Sync Views ") + (sync->isChecked() ? "ticked" : "not ticked") + ", Basemesh Wireframe "
           + (wireframe->isChecked() ? "on" : "off");
}

// The run of the settings test below, on the set-up and store the environment names;
// started as a process of its own by that test, never by itself. Prints what it shows
// at its start; unless it only looks, it then changes both settings as a user does and
// ends the way named, with the program's own end.
TEST_F(CancelDuringWork, DISABLED_RunThatChangesTheSettings)
{
    const QString applicationFolder = qEnvironmentVariable(kSettingsRunFolder);
    const QString store = qEnvironmentVariable(kSettingsRunStore);
    const QString endName = qEnvironmentVariable(kSettingsRunEnd);
    ASSERT_FALSE(applicationFolder.isEmpty() || store.isEmpty() || endName.isEmpty());
    // Both runs keep their settings in the store named, as two runs of the program
    // in one home do.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store);
    const SettingsEnd* end = nullptr;
    for (const SettingsEnd& candidate : kSettingsEnds)
        if (endName == candidate.name)
            end = &candidate;
    ASSERT_TRUE(end || endName == "look") << endName.toStdString();
    runTheProgramsWindow(
        applicationFolder, false,
        [end](VelmPlugin::WindowMain& window, VelmPlugin::ControllerMain&) {
            std::printf("At the start: %s\n", shownSettings(window).c_str());
            std::fflush(stdout);
            if (!end) {
                grabScreen("settings-in-the-next-run");
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
                return;
            }
            QTest::mouseClick(buttonIn(window, "Sync Views"), Qt::LeftButton);
            viewAction(window, "Basemesh Wireframe")->trigger();
            std::printf("Changed: %s\n", shownSettings(window).c_str());
            std::fflush(stdout);
            if (end->endNeverReturns)
                window.installEventFilter(new EndThatNeverReturns);
            QTest::mouseClick(end->button(window), Qt::LeftButton);
        },
        true);
}

class SettingsOutliveTheRun : public CancelDuringWork, public ::testing::WithParamInterface<SettingsEnd>
{
protected:
    // One run of the program in its own process, in the test's home; its output.
    QString runInTheHome(const QString& end)
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kSettingsRunFolder, appFolder());
        environment.insert(kSettingsRunStore, m_root.filePath("store"));
        environment.insert(kSettingsRunEnd, end);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=CancelDuringWork.DISABLED_RunThatChangesTheSettings"});
        EXPECT_TRUE(run.waitForStarted(kCancelTestHangs));
        EXPECT_TRUE(run.waitForFinished(kCancelTestHangs));
        const QString log = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << log.toStdString();
        return log;
    }
};

TEST_P(SettingsOutliveTheRun, TheNextRunShowsThemAsTheyWereLeft)
{
    ASSERT_NO_FATAL_FAILURE(makeSample(m_root.path(), {}));
    const QString changed = runInTheHome(GetParam().name);
    ASSERT_TRUE(changed.contains("At the start: Sync Views not ticked, Basemesh Wireframe off"))
        << changed.toStdString();
    ASSERT_TRUE(changed.contains("Changed: Sync Views ticked, Basemesh Wireframe on")) << changed.toStdString();
    if (GetParam().endNeverReturns) {
        EXPECT_TRUE(changed.contains("End of the run: the pages' work did not stop within")) << changed.toStdString();
    }
    EXPECT_FALSE(QFile::exists(appFolder() + "/lock"));

    const QString next = runInTheHome("look");
    EXPECT_TRUE(next.contains("At the start: Sync Views ticked, Basemesh Wireframe on")) << next.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, SettingsOutliveTheRun, ::testing::ValuesIn(kSettingsEnds),
                         [](const ::testing::TestParamInfo<SettingsEnd>& info) {
                             return std::string(info.param.name);
                         });

// The program keeps its bound of 400 ms unless the environment names a whole number of
// milliseconds from 1 to ten minutes; anything else leaves the bound as it is.
TEST(ShutdownBound, TheEnvironmentChangesItOnlyWithAWholeNumberOfMillisecondsInRange)
{
    const char* const name = "ORLIM_SHUTDOWN_BOUND_MS";
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray was = qgetenv(name);
    const struct
    {
        const char* value; // null: not set
        int bound;
    } cases[] = {{nullptr, 400}, {"", 400},   {"20000", 20000}, {"1", 1},     {"600000", 600000},
                 {"0", 400},     {"-5", 400}, {"abc", 400},     {"2.5", 400}, {"600001", 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "not set");
        if (c.value)
            qputenv(name, c.value);
        else
            qunsetenv(name);
        EXPECT_EQ(VelmPlugin::shutdownMillisecondsFromEnvironment(), c.bound);
    }
    if (wasSet)
        qputenv(name, was);
    else
        qunsetenv(name);
}

} // namespace
