// The orlim executable on a home whose settings are damaged, as a user meets it: a copy
// beside the host's description files, run under this test's display, ended with the
// window's Cancel clicked through the X server's test extension. Checked on the settings
// files the run leaves and on its log.
#include "tests/main/RealProgramSupport.h"
#include "tests/support/XServerUser.h"
#include "tests/support/GoZFileBytes.h"
#include "tests/support/SettingsFileDamage.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class OrlimDamagedSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(m_input.isValid()) << "no X display";
        ASSERT_NO_FATAL_FAILURE(RealProgram::makeSampleWithProgram(m_root.path()));
    }

    // Runs the program in the test's home and clicks Cancel once the window shows the
    // meshes; the exit code (-1 when it did not end by itself) and the log.
    int runAndCancel(QString* log)
    {
        const QPoint cancel = RealProgram::stepsBarButtonCenter("Cancel");
        EXPECT_FALSE(cancel.isNull());
        const RealProgram::ProgramRun run =
            RealProgram::runProgram(m_root.path(), {}, RealProgram::freshHomeEnvironment(m_root.path()),
                                    [this, cancel](const QProcess&, const QString& soFar, qint64) {
                                        if (soFar.contains("File: Scan"))
                                            m_input.click(cancel);
                                        return true;
                                    });
        *log += run.log;
        return run.exitCode;
    }

    QString appFolder() const { return m_root.filePath("app"); }
    QString configFile(const QString& name) const { return m_root.filePath("config/Pelorin/" + name); }

    QTemporaryDir m_root{QCoreApplication::applicationDirPath() + "/orlim-settings-XXXXXX"};
    kittest::XServerUser m_input;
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
