/*
 * Checks the startup steps that report a StartupCheck, and the argument that selects texture mode.
 * Failures of the OpenGL check are fatal with exit code 2, while a badly encoded TempDirPath.txt
 * or a failed texture is not fatal. HostSession carries state between the steps: checkTempDirPath
 * writes the exchange folder into it, and checkTextures runs on a session that loadModels has
 * filled.
 */
#include "exchange/HostStartup.h"

#include "exchange/ExchangeFiles.h"

#include "tests/support/GoZFileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testbytes;

namespace {

TEST(HostStartupTest, OpenGLCheckPassesFrom21AndNamesAContextThatWasNotCreated)
{
    struct Case
    {
        bool created;
        int major;
        int minor;
        bool ok;
        const char* text;
    };
    // The major number decides before the minor one: 3.0 passes although its minor is below that
    // of 2.1. Without a context the version does not count, so 4.6 fails too.
    const Case cases[] = {
        {true, 2, 1, true, ""},
        {true, 3, 0, true, ""},
        {true, 4, 6, true, ""},
        {true, 2, 0, false, "Unsupported OpenGL version"},
        {true, 1, 5, false, "Unsupported OpenGL version"},
        {false, 2, 0, false, "Cannot create an OpenGL context"},
        {false, 4, 6, false, "Cannot create an OpenGL context"},
    };
    for (const Case& c : cases) {
        const StartupCheck check = checkOpenGL(c.created, c.major, c.minor);
        EXPECT_EQ(check.ok, c.ok) << c.major << "." << c.minor;
        EXPECT_EQ(check.text, QString(c.text)) << c.major << "." << c.minor;
        if (!c.ok) {
            EXPECT_TRUE(check.fatal);
            EXPECT_EQ(check.exitCode, 2);
        }
    }
    EXPECT_TRUE(checkOpenGL(true, 1, 5).detail.endsWith("Current version: 1.5"));
}

TEST(HostStartupTest, TempDirPathThatIsNotUtf8IsSaidSoAndTheDefaultFolderOffered)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("TempDirPath.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain zeros, where a C string would end. The byte
    // 0xff cannot occur in UTF-8, so decoding has to fail.
    file.write(QByteArray("\xff\xfe/\0t\0m\0p\0", 10)); // "/tmp" in UTF-16
    file.close();
    HostSession session;
    session.applicationFolder = dir.path();
    const StartupCheck check = checkTempDirPath(session);
    EXPECT_FALSE(check.ok);
    EXPECT_FALSE(check.fatal);
    EXPECT_EQ(check.text, "The file's encoding is not UTF-8:");
    EXPECT_TRUE(check.detail.startsWith(dir.filePath("TempDirPath.txt"))) << check.detail.toStdString();
    // The failed check still sets a folder, so a caller that goes on has one to use.
    EXPECT_EQ(session.exchangeFolder, defaultExchangeFolder());
}

TEST(HostStartupTest, OnlyTheExactArgumentTextureStartsTextureMode)
{
    // The first entry is the program's name. The one after it is compared with case, and further
    // ones are ignored.
    EXPECT_FALSE(isTextureModeArgument({"orlim"}));
    EXPECT_FALSE(isTextureModeArgument({"orlim", "zuve"}));
    EXPECT_FALSE(isTextureModeArgument({"orlim", "Texture"}));
    EXPECT_TRUE(isTextureModeArgument({"orlim", "texture"}));
    EXPECT_TRUE(isTextureModeArgument({"orlim", "texture", "more"}));
}

QByteArray quadFile()
{
    GoZFileBytes file;
    file.floats(10001, 4, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}).int32s(20001, 1, {0, 1, 2, 3}).end();
    return file.bytes();
}

// Both textures asked for: the base mesh's is missing, the scan's is not an image.
TEST(HostStartupTest, BothFailedTexturesAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.filePath("Base.GoZ"), quadFile()));
    ASSERT_TRUE(writeFile(dir.filePath("Scan.GoZ"), quadFile()));
    ASSERT_TRUE(writeFile(dir.filePath("Scan_TXTR.tif"), "not an image"));
    HostSession session;
    // These paths have no suffix: .GoZ is added to find the mesh and _TXTR.tif to find the
    // texture.
    session.subtoolFiles = QStringList{dir.filePath("Base"), dir.filePath("Scan")};
    session.textureFlags = {true, true};
    ASSERT_TRUE(loadModels(session).ok);

    const StartupCheck check = checkTextures(session);
    EXPECT_FALSE(check.ok);
    EXPECT_FALSE(check.fatal);
    // With two failures the text is that of the first, whose path opens the detail; the second
    // follows there with its own heading and path.
    EXPECT_EQ(check.text, "Cannot find texture file:");
    EXPECT_TRUE(check.detail.startsWith(dir.filePath("Base_TXTR.tif"))) << check.detail.toStdString();
    EXPECT_TRUE(
        check.detail.contains("Texture file is corrupted or could not be read:\n" + dir.filePath("Scan_TXTR.tif")))
        << check.detail.toStdString();

    // The same missing and damaged files are no failure once neither texture is asked for.
    session.textureFlags = {false, false};
    EXPECT_TRUE(checkTextures(session).ok);
}

} // namespace
