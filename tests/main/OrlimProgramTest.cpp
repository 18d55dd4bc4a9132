// The orlim executable as the host starts it: a copy beside the host's description files
// (the program reads them from its own folder), run under the display the test has.
// Start-up boxes are answered and the window's Done and Cancel clicked through the X
// server's test extension, as a user's keys and mouse would. Checked on the exit code,
// the "lock" and "import" markers, the log lines and the settings written.
// Keys go to whichever window has the focus and clicks to whichever lies on top at that
// point of the screen: the display must be this test's alone, as the GUI test runner
// (tests/support/run-gui-test.sh) gives every test executable a display of its own.
#include "tests/main/RealProgramSupport.h"
#include "tests/support/XServerUser.h"
#include "tests/support/GoZFileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using RealProgram::ProgramRun;

class OrlimProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_input.isValid()) << "no X display";
        ASSERT_NO_FATAL_FAILURE(RealProgram::makeSampleWithProgram(m_root.path()));
        ASSERT_TRUE(testbytes::writeFile(appFolder() + "/lock", "running"));
        ASSERT_TRUE(testbytes::writeFile(appFolder() + "/import", QByteArray()));
    }

    // Starts the program; `answer` runs every half second while it lives, with the log
    // so far, to answer boxes and click buttons.
    ProgramRun run(const QStringList& arguments, const std::function<void(const QString&)>& answer,
                   const QMap<QString, QString>& extraEnvironment = {})
    {
        QProcessEnvironment environment = RealProgram::freshHomeEnvironment(m_root.path());
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            environment.insert(it.key(), it.value());
        return RealProgram::runProgram(m_root.path(), arguments, environment,
                                       [this, &answer](const QProcess& process, const QString& log, qint64) {
                                           m_pid = process.processId();
                                           answer(log);
                                           return true;
                                       });
    }

    // Presses the key once the log holds the text (the box is then up or about to be).
    std::function<void(const QString&)> keyAfter(const QString& text, kittest::XServerUser::Key key)
    {
        return [this, text, key](const QString& log) {
            if (log.contains(text))
                m_input.press(key);
        };
    }

    // Clicks a steps bar button, again and again once the meshes are named in the log
    // (a click before the window is up meets the splash or nothing).
    std::function<void(const QString&)> clickWhenShown(const QString& button)
    {
        const QPoint at = RealProgram::stepsBarButtonCenter(button);
        EXPECT_FALSE(at.isNull());
        return [this, at](const QString& log) {
            if (log.contains("File: Scan")) {
                QDir().mkpath("screenshots");
                QGuiApplication::primaryScreen()->grabWindow(0).save("screenshots/orlim-program-running.png");
                m_input.click(at);
            }
        };
    }

    QString appFolder() const { return m_root.filePath("app"); }
    QString exchange(const QString& name) const { return m_root.filePath("exchange/" + name); }

    void expectMarkersCleared()
    {
        EXPECT_FALSE(QFile::exists(appFolder() + "/lock"));
        EXPECT_FALSE(QFile::exists(appFolder() + "/import"));
    }

    QTemporaryDir m_root{QCoreApplication::applicationDirPath() + "/orlim-run-XXXXXX"};
    kittest::XServerUser m_input;
    // The process of the current run, while it lives.
    qint64 m_pid = 0;
};

struct StartupFailure
{
    const char* name;
    std::function<void(const QString& app, const QString& exchange)> damage;
    kittest::XServerUser::Key answer;
    int exitCode;
    // The first box's text; the last one's when more boxes follow.
    const char* logged;
    const char* loggedLast = nullptr;
};

void PrintTo(const StartupFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class OrlimStartupFailureTest : public OrlimProgramTest, public ::testing::WithParamInterface<StartupFailure>
{};

TEST_P(OrlimStartupFailureTest, EndsWithItsExitCodeAndClearsTheMarkers)
{
    const StartupFailure& failure = GetParam();
    failure.damage(appFolder(), m_root.filePath("exchange"));
    const QByteArray baseBefore = testbytes::readFile(exchange("Base.GoZ"));
    const ProgramRun result = run({}, keyAfter(failure.logged, failure.answer));
    EXPECT_EQ(result.exitCode, failure.exitCode) << result.log.toStdString();
    EXPECT_TRUE(result.log.contains(failure.logged)) << result.log.toStdString();
    if (failure.loggedLast) {
        EXPECT_TRUE(result.log.contains(failure.loggedLast)) << result.log.toStdString();
    }
    expectMarkersCleared();
    EXPECT_EQ(testbytes::readFile(exchange("Base.GoZ")), baseBefore);
}

INSTANTIATE_TEST_SUITE_P(
    HostFolders, OrlimStartupFailureTest,
    ::testing::Values(
        // Abort at the warning ends the run; Continue goes on with the default folder,
        // which does not exist here.
        StartupFailure{"MissingTempDirPathAborted",
                       [](const QString& app, const QString&) { QFile::remove(app + "/TempDirPath.txt"); },
                       kittest::XServerUser::Key::Escape, 1, "Cannot open file:"},
        StartupFailure{"MissingTempDirPathContinued",
                       [](const QString& app, const QString&) { QFile::remove(app + "/TempDirPath.txt"); },
                       kittest::XServerUser::Key::Return, 1, "Cannot open file:", "Target directory does not exist:"},
        StartupFailure{"OneSubtool",
                       [](const QString& app, const QString&) {
                           testbytes::writeFile(app + "/subtools.txt",
                                                testbytes::readFile(app + "/subtools.txt").left(248));
                       },
                       kittest::XServerUser::Key::Return, 1, "2 subtools are needed to use Orlim"},
        StartupFailure{"UnreadableScan",
                       [](const QString&, const QString& exchange) {
                           testbytes::writeFile(exchange + "/Scan.GoZ",
                                                testbytes::readFile(exchange + "/Scan.GoZ").left(100));
                       },
                       kittest::XServerUser::Key::Return, 1, "Mesh file is corrupted or could not be read:"}),
    [](const ::testing::TestParamInfo<StartupFailure>& info) { return std::string(info.param.name); });

TEST_F(OrlimProgramTest, OpenGLOlderThan21EndsWithExitCode2)
{
    const ProgramRun result = run({}, keyAfter("Unsupported OpenGL version", kittest::XServerUser::Key::Return),
                                  {{"MESA_GL_VERSION_OVERRIDE", "2.0"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}});
    EXPECT_EQ(result.exitCode, 2) << result.log.toStdString();
    EXPECT_TRUE(result.log.contains("Current version: 2.0")) << result.log.toStdString();
    expectMarkersCleared();
}

// Where a crash leaves its dump, in a home that holds nothing yet (no ~/.local/share,
// nothing of Orlim's under it) and on the run after: the run is crashed by a fatal
// signal once start-up has logged its first step, which comes after the handler is armed.
struct DumpHome
{
    const char* name;
    // The data folder, relative to the test's root.
    const char* dataFolder;
    // Whether XDG_DATA_HOME names it; otherwise the variable is empty, which counts as
    // unset, and the folder is the default under HOME.
    bool setsDataHome;
};

void PrintTo(const DumpHome& home, std::ostream* out)
{
    *out << home.name;
}

class OrlimCrashDumpTest : public OrlimProgramTest, public ::testing::WithParamInterface<DumpHome>
{
protected:
    ProgramRun crashAfterStartUp()
    {
        const DumpHome& home = GetParam();
        bool sent = false;
        return run({},
                   [this, &sent](const QString& log) {
                       if (!sent && log.contains("Current dir:"))
                           sent = ::kill(pid_t(m_pid), SIGSEGV) == 0;
                   },
                   {{"XDG_DATA_HOME", home.setsDataHome ? m_root.filePath(home.dataFolder) : QString()}});
    }
};

TEST_P(OrlimCrashDumpTest, FirstAndLaterRunsDumpIntoCrashDumpsOrlimUnderTheDataFolder)
{
    const QString data = m_root.filePath(GetParam().dataFolder);
    ASSERT_TRUE(QDir().mkpath(m_root.filePath("home")));
    ASSERT_FALSE(QFileInfo::exists(data));
    const QDir dumps(data + "/CrashDumps/Orlim");
    for (int runs = 1; runs <= 2; ++runs) {
        const ProgramRun result = crashAfterStartUp();
        EXPECT_EQ(result.exitCode, 128 + SIGSEGV) << result.log.toStdString();
        EXPECT_EQ(dumps.entryList({"orlim-*.dmp"}, QDir::Files).size(), runs) << "run " << runs;
    }
    // Nothing under the executable's own name (an application folder that held the dumps
    // on a first run would be left there).
    EXPECT_FALSE(QFileInfo::exists(data + "/orlim"));
}

INSTANTIATE_TEST_SUITE_P(NewHomes, OrlimCrashDumpTest,
                         ::testing::Values(DumpHome{"DefaultDataFolder", "home/.local/share", false},
                                           DumpHome{"DataHomeSet", "data", true}),
                         [](const ::testing::TestParamInfo<DumpHome>& info) { return std::string(info.param.name); });

// A params.txt cut short reads as zeros: no box, the window opens; Cancel ends the run
// with 0, writes nothing, and the settings of the run are stored.
TEST_F(OrlimProgramTest, ShortParamsStartsAndCancelWritesNothing)
{
    ASSERT_TRUE(testbytes::writeFile(appFolder() + "/params.txt", QByteArray(10, '\0')));
    const QByteArray baseBefore = testbytes::readFile(exchange("Base.GoZ"));
    const ProgramRun result = run({}, clickWhenShown("Cancel"));
    EXPECT_EQ(result.exitCode, 0) << result.log.toStdString();
    EXPECT_TRUE(result.log.contains("Current dir: " + appFolder())) << result.log.toStdString();
    EXPECT_TRUE(result.log.contains("Files dir:" + m_root.filePath("exchange/"))) << result.log.toStdString();
    expectMarkersCleared();
    EXPECT_EQ(testbytes::readFile(exchange("Base.GoZ")), baseBefore);
    const QSettings native(m_root.filePath("config/Pelorin/Orlim.conf"), QSettings::IniFormat);
    EXPECT_EQ(native.value("defaultFilesPath").toString(), m_root.filePath("exchange/"));
    const QString hash = native.value("appHashPath").toString();
    EXPECT_FALSE(hash.isEmpty());
    const QSettings installation(m_root.filePath("config/Pelorin/Orlim" + hash + ".ini"), QSettings::IniFormat);
    EXPECT_TRUE(installation.contains("viewportVisualSettings/wireframeBase"));
}

// Nothing wrapped: the base mesh goes back with every chunk as read.
TEST_F(OrlimProgramTest, DoneInZuveModeWritesTheBaseMeshAndCreatesImport)
{
    const QByteArray baseBefore = testbytes::readFile(exchange("Base.GoZ"));
    const ProgramRun result = run({}, clickWhenShown("Done"));
    EXPECT_EQ(testbytes::goZChunks(testbytes::readFile(exchange("Base.GoZ"))), testbytes::goZChunks(baseBefore));
    EXPECT_EQ(result.exitCode, 0) << result.log.toStdString();
    EXPECT_TRUE(QFile::exists(appFolder() + "/import"));
    EXPECT_FALSE(QFile::exists(appFolder() + "/lock"));
}

} // namespace
