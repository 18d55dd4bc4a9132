// The orlim executable on a home whose settings are damaged, as a user meets it: a copy
// beside the host's description files, run under this test's display, ended with the
// window's Cancel clicked through the X server's test extension. Checked on the settings
// files the run leaves and on its log.
#include "kit/KitResources.h"
#include "kit/PluginContainerStepsBar.h"
#include "services/uiscale/UiScale.h"
#include "shell/WindowMain.h"
#include "tests/main/XTestInput.h"
#include "tests/support/GoZFileBytes.h"
#include "tests/support/SettingsFileDamage.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Bounds that only end a run that hangs; every wait ends on its condition.
constexpr int kDamagedRunHangs = 300000;

// Where Cancel of the main window's steps bar lies on the screen: the program lays out
// its window as this one, on the same screen with the same style sheet.
QPoint cancelButtonOnScreen()
{
    overrideDpiScaleFactor(1.0);
    VelmPlugin::WindowMain window(true, false);
    window.setAppStyleSheet(VelmPlugin::applicationStyleSheet());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kDamagedRunHangs))
        return QPoint();
    QTest::qWait(50);
    for (QAbstractButton* button : window.stepsBar()->findChildren<QAbstractButton*>())
        if (button->text() == "Cancel")
            return button->mapToGlobal(button->rect().center());
    return QPoint();
}

class OrlimDamagedSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_input.isValid()) << "no X display";
        ASSERT_EQ(QProcess::execute(ORLIM_MAKE_SAMPLE_TOOL,
                                    {"--out", m_root.path(), "--base-divisions", "3", "--scan-divisions", "6"}),
                  0);
        const QString program = appFolder() + "/orlim";
        if (::link(ORLIM_PROGRAM, program.toLocal8Bit().constData()) != 0) {
            ASSERT_TRUE(QFile::copy(ORLIM_PROGRAM, program));
        }
    }

    // Runs the program in the test's home and clicks Cancel once the window shows the
    // meshes; the exit code (-1 when it did not end by itself) and the log.
    int runAndCancel(QString* log)
    {
        const QPoint cancel = cancelButtonOnScreen();
        EXPECT_FALSE(cancel.isNull());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        environment.insert("XDG_DATA_HOME", m_root.filePath("data"));
        if (environment.contains("LSAN_OPTIONS")) {
            // Mesa's driver is unloaded when the program's display closes: its allocations
            // left at exit have no module left to match the project's suppressions by.
            const QString suppressions = m_root.filePath("lsan.supp");
            testbytes::writeFile(suppressions,
                                 testbytes::readFile(ORLIM_SOURCE_DIR "/scripts/lsan.supp") + "\nleak:libubsan\n");
            environment.insert("LSAN_OPTIONS", "suppressions=" + suppressions + ":print_suppressions=0");
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(m_root.path());
        process.start(appFolder() + "/orlim", QStringList());
        if (!process.waitForStarted(kDamagedRunHangs))
            return -1;
        QElapsedTimer clock;
        clock.start();
        while (!process.waitForFinished(500) && clock.elapsed() < kDamagedRunHangs) {
            *log += QString::fromLocal8Bit(process.readAll());
            if (log->contains("File: Scan"))
                m_input.click(cancel);
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        *log += QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString appFolder() const { return m_root.filePath("app"); }
    QString configFile(const QString& name) const { return m_root.filePath("config/Pelorin/" + name); }

    QTemporaryDir m_root{QCoreApplication::applicationDirPath() + "/orlim-settings-XXXXXX"};
    XTestInput m_input;
};

// A native store the program refuses holds no installation hash for the run: the run's
// per-installation settings still go to the file named after the hash of the program's
// folder, which the next run reads, and not to a hashless "Orlim.ini" that no run reads;
// the log names the file. The refused store is left as it was.
TEST_F(OrlimDamagedSettingsTest, ARefusedNativeStoreKeepsTheInstallationStoreInItsHashedFile)
{
    const QByteArray damaged = "[General]\nappHashPath=@Variant(" + SettingsFileDamage::kListPayload + ")\n";
    ASSERT_TRUE(QDir().mkpath(m_root.filePath("config/Pelorin")));
    ASSERT_TRUE(testbytes::writeFile(configFile("Orlim.conf"), damaged));
    QString log;
    EXPECT_EQ(runAndCancel(&log), 0) << log.toStdString();

    const QString hashed = configFile("Orlim" + QString::number(qHash(appFolder(), 10479u)) + ".ini");
    ASSERT_TRUE(QFile::exists(hashed)) << log.toStdString();
    const QSettings installation(hashed, QSettings::IniFormat);
    EXPECT_TRUE(installation.contains("viewportVisualSettings/wireframeBase"));
    EXPECT_FALSE(QFile::exists(configFile("Orlim.ini")));
    EXPECT_TRUE(log.contains("The settings file \"" + configFile("Orlim.conf") + "\" is not used"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("the settings of this installation are kept in \"" + hashed + "\".")) << log.toStdString();
    EXPECT_EQ(testbytes::readFile(configFile("Orlim.conf")), damaged);
}

} // namespace
