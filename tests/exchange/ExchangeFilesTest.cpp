/*
 * Feeds hand-made byte files to the readers of the exchange folder path, the viewport parameters
 * and the subtool list. Each test writes into its own temporary folder, calls a reader on that
 * folder and checks both the returned text and the output arguments. An empty return means
 * success; otherwise it carries the message or file path to show. On failure the folder and the
 * parameters keep their earlier values, while the subtool lists are cleared.
 */
#include "exchange/ExchangeFiles.h"
#include "exchange/PluginViewportParams.h"

#include "tests/support/LittleEndianBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <sys/stat.h>

using namespace testbytes;

namespace {

// GoogleTest builds a new fixture for each test, so files written by one are never seen by
// another; QTemporaryDir removes the folder at the end.
class ExchangeFilesTest : public ::testing::Test
{
protected:
    // Has no trailing slash; the readers put one before the file name, as the expected messages
    // show.
    QString appDir() const { return m_dir.path(); }
    QString file(const char* name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
};

// ---- TempDirPath.txt

struct TempDirCase
{
    const char* label;
    QByteArray content;
    QString expectedFolder; // empty: the reader must refuse and keep the old folder
};

TEST_F(ExchangeFilesTest, TempDirPathIsTrimmedTextOrRefused)
{
    // White space is cut at both ends, including the CR of a Windows line end. A missing trailing
    // slash is not added, so the caller gets the path as written. Content with nothing left after
    // trimming is refused.
    const TempDirCase cases[] = {
        {"spaces and line end", "   D:/exchange/\r\n", "D:/exchange/"},
        {"no trailing slash kept as given", "D:/exchange", "D:/exchange"},
        {"utf-8", "/home/k\xc3\xb6nig/Ordner/\n", QString::fromUtf8("/home/k\xc3\xb6nig/Ordner/")},
        {"empty file", "", ""},
        {"white space only", " \t\n", ""},
    };
    for (const TempDirCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeFile(file("TempDirPath.txt"), c.content));
        // A recognisable old value shows whether a refused file left the argument untouched.
        QString folder = "previous/";
        const QString error = readTempDirPath(folder, appDir());
        if (c.expectedFolder.isEmpty()) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(folder, "previous/");
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(folder, c.expectedFolder);
        }
    }
}

TEST_F(ExchangeFilesTest, TempDirPathInAnotherEncodingIsNamedAsSuch)
{
    // The folder "/tmp/ab" in the ways a host or an editor may write it.
    const struct
    {
        const char* label;
        // Contents with NUL bytes pass an explicit length, because QByteArray would otherwise stop
        // at the first NUL. For UTF-16 with a mark that is 2 bytes plus 7 characters of 2 bytes,
        // 16 in all.
        QByteArray content;
        // Only valid UTF-8 is accepted, with or without a byte-order mark; the mark must not end
        // up in the folder name.
        bool isUtf8;
    } cases[] = {
        {"UTF-8 with its byte-order mark", QByteArray("\xef\xbb\xbf/tmp/ab\n"), true},
        {"UTF-16 little-endian with its mark", QByteArray("\xff\xfe/\0t\0m\0p\0/\0a\0b\0", 16), false},
        {"UTF-16 big-endian with its mark", QByteArray("\xfe\xff\0/\0t\0m\0p\0/\0a\0b", 16), false},
        {"UTF-16 without a mark", QByteArray("/\0t\0m\0p\0/\0a\0b\0", 14), false},
        {"UTF-32 little-endian with its mark", QByteArray("\xff\xfe\0\0/\0\0\0a\0\0\0", 12), false},
        {"Latin-1", QByteArray("/tmp/k\xf6nig"), false},
        {"a cut sequence at the end", QByteArray("/tmp/k\xc3"), false},
        {"an overlong slash",
         QByteArray("/tmp\xc0\xaf"
                    "ab"),
         false},
        {"an encoded surrogate", QByteArray("/tmp/\xed\xa0\x80"), false},
    };
    // The overlong slash is written as two adjacent literals because a hex escape takes as many
    // hex digits as follow, and would swallow the letters a and b.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeFile(file("TempDirPath.txt"), c.content));
        QString folder = "previous/";
        QString text;
        // The optional third argument receives the headline, while the return value carries the
        // details, so both are needed for the full message.
        const QString detail = readTempDirPath(folder, appDir(), &text);
        if (c.isUtf8) {
            EXPECT_TRUE(detail.isEmpty()) << detail.toStdString();
            EXPECT_EQ(folder, "/tmp/ab");
        } else {
            EXPECT_EQ(text, "The file's encoding is not UTF-8:");
            EXPECT_EQ(detail, appDir() + "/TempDirPath.txt\n\nUsing default folder for temporary files:\n\n"
                                  + defaultExchangeFolder());
            // The default folder is only named in the message; the reader does not assign it.
            EXPECT_EQ(folder, "previous/");
        }
    }
    // A file that cannot be opened keeps its own text.
    QString folder = "previous/";
    QString text;
    // A folder that does not exist makes the open fail, which must not be reported as an encoding
    // problem.
    EXPECT_FALSE(readTempDirPath(folder, appDir() + "/missing", &text).isEmpty());
    EXPECT_EQ(text, "Cannot open file:");
}

TEST_F(ExchangeFilesTest, MissingTempDirPathKeepsFolderAndNamesDefault)
{
    QString folder = "previous/";
    const QString error = readTempDirPath(folder, appDir());
    EXPECT_EQ(folder, "previous/");
    EXPECT_EQ(error,
              appDir() + "/TempDirPath.txt\n\nUsing default folder for temporary files:\n\n" + defaultExchangeFolder());
    // Code that appends a file name directly to the folder relies on this slash.
    EXPECT_TRUE(defaultExchangeFolder().endsWith('/'));
}

// ---- params.txt

QByteArray paramsBytes(const unsigned char colours[12], float f1, float f2, float f3, std::int32_t perspective,
                       std::int32_t doubledFov, std::int32_t shadow, std::int32_t aux, std::int32_t auxMode)
{
    // The record is packed without gaps: 12 colour bytes, three floats of 4 bytes and five
    // integers of 4 bytes, 44 bytes in all. The order of the appends is the order in the file.
    QByteArray bytes(reinterpret_cast<const char*>(colours), 12);
    appendFloat(bytes, f1);
    appendFloat(bytes, f2);
    appendFloat(bytes, f3);
    for (std::int32_t v : {perspective, doubledFov, shadow, aux, auxMode})
        appendInt32(bytes, v);
    return bytes;
}

TEST_F(ExchangeFilesTest, ParamsFileFillsEveryField)
{
    // Each colour is stored as blue, green, red and a fourth byte, so 10, 20, 30, 40 becomes
    // QColor(30, 20, 10). The fourth byte is ignored: 40, 4 and 0 all give an alpha of 255.
    const unsigned char colours[12] = {10, 20, 30, 40, 1, 2, 3, 4, 200, 100, 50, 0};
    // Values other than 0 and 1 test the flags: 7 and -1 both count as true. The angle is stored
    // doubled, so 90 means 45 degrees, and mode 5 is both odd and above one.
    const QByteArray bytes = paramsBytes(colours, 0.125f, -2.5f, 3.0f, 7, 90, 1, -1, 5);
    ASSERT_EQ(bytes.size(), 44);
    ASSERT_TRUE(writeFile(file("params.txt"), bytes));

    PluginViewportParams params;
    ASSERT_TRUE(readViewportParams(params, appDir()).isEmpty());
    EXPECT_EQ(params.backgroundColor(), QColor(30, 20, 10, 255));
    EXPECT_EQ(params.color2(), QColor(3, 2, 1, 255));
    EXPECT_EQ(params.color3(), QColor(50, 100, 200, 255));
    EXPECT_EQ(params.backgroundRange(), 0.125f);
    EXPECT_EQ(params.backgroundCenter(), -2.5f);
    EXPECT_EQ(params.backgroundRate(), 3.0f);
    EXPECT_TRUE(params.perspective());
    EXPECT_EQ(params.fieldOfView(), 45.0f);
    EXPECT_TRUE(params.shadowEnabled());
    EXPECT_TRUE(params.auxFlag());
    EXPECT_EQ(params.auxMode(), 5);
    EXPECT_TRUE(params.auxModeIsOdd());
    EXPECT_TRUE(params.auxModeAboveOne());
}

TEST_F(ExchangeFilesTest, FieldOfViewIsHalvedAndOutOfRangeFallsBack)
{
    const struct
    {
        // The halving is an integer division, so 5 gives 2 and 181 gives 90. Halves from 2 to 90
        // are accepted; 3 gives 1 and 182 gives 91, both outside, and the result is then 35.
        std::int32_t doubled;
        float expected;
    } cases[] = {{90, 45}, {3, 35}, {4, 2}, {5, 2}, {181, 90}, {182, 35}, {200, 35}, {0, 35}, {-2, 35}};
    const unsigned char colours[12] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doubled);
        ASSERT_TRUE(writeFile(file("params.txt"), paramsBytes(colours, 0, 0, 0, 0, c.doubled, 0, 0, 0)));
        PluginViewportParams params;
        ASSERT_TRUE(readViewportParams(params, appDir()).isEmpty());
        EXPECT_EQ(params.fieldOfView(), c.expected);
    }
}

TEST_F(ExchangeFilesTest, NonFiniteBackgroundValuesGiveTheDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        // One bad number discards all three: a NaN range also replaces the valid centre and rate.
        // Each position is tested alone, then all together.
        float range, center, rate;
    } cases[] = {{nan, 0.1f, 0.2f}, {0.1f, inf, 0.2f}, {0.1f, 0.2f, -inf}, {nan, nan, nan}};
    const unsigned char colours[12] = {10, 20, 30, 40, 1, 2, 3, 4, 200, 100, 50, 0};
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(file("params.txt"), paramsBytes(colours, c.range, c.center, c.rate, 1, 90, 1, 0, 3)));
        PluginViewportParams params;
        ASSERT_TRUE(readViewportParams(params, appDir()).isEmpty());
        // The defaults of the three background values, the rest as in the file.
        EXPECT_EQ(params.backgroundParams(), QVector3D(0.5f, 0.75f, 0.25f));
        EXPECT_EQ(params.backgroundColor(), QColor(30, 20, 10, 255));
        EXPECT_EQ(params.fieldOfView(), 45.0f);
        EXPECT_TRUE(params.perspective());
        EXPECT_EQ(params.auxMode(), 3);
    }
}

TEST_F(ExchangeFilesTest, ShortParamsFileReadsMissingBytesAsZero)
{
    // The file ends after 18 of the 44 bytes. A short file is no error; what it lacks reads as
    // zero.
    const unsigned char colours[12] = {10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8};
    QByteArray bytes(reinterpret_cast<const char*>(colours), 12);
    appendFloat(bytes, 0.25f);
    bytes.append("\x01\x02", 2); // half of the second float
    ASSERT_TRUE(writeFile(file("params.txt"), bytes));

    PluginViewportParams params;
    ASSERT_TRUE(readViewportParams(params, appDir()).isEmpty());
    EXPECT_EQ(params.backgroundColor(), QColor(30, 20, 10, 255));
    EXPECT_EQ(params.backgroundRange(), 0.25f);
    // The two bytes present are the low half of the second float.
    const std::uint32_t partialBits = 0x0201;
    float partial;
    std::memcpy(&partial, &partialBits, 4);
    // The bits form a tiny number that is not zero, so a reader that dropped the incomplete value
    // would fail here.
    EXPECT_EQ(params.backgroundCenter(), partial);
    EXPECT_EQ(params.backgroundRate(), 0.0f);
    EXPECT_FALSE(params.perspective());
    // A missing angle reads as 0, which is out of range and therefore gives 35 instead of a zero
    // field of view.
    EXPECT_EQ(params.fieldOfView(), 35.0f);
    EXPECT_FALSE(params.shadowEnabled());
    EXPECT_EQ(params.auxMode(), 0);
}

TEST_F(ExchangeFilesTest, MissingParamsFileKeepsRecordAndNamesFile)
{
    PluginViewportParams params;
    params.setDefault();
    // On failure this reader returns the bare path, without the explanation that readTempDirPath
    // adds.
    EXPECT_EQ(readViewportParams(params, appDir()), appDir() + "/params.txt");
    EXPECT_EQ(params.backgroundColor(), QColor(44, 44, 44, 255));
    // The record's own default is 25, unlike the 35 used for a bad angle in a file that was read.
    EXPECT_EQ(params.fieldOfView(), 25.0f);
    EXPECT_EQ(params.backgroundParams(), QVector3D(0.5f, 0.75f, 0.25f));
}

// ---- subtools.txt

QByteArray subtoolRecord(const QByteArray& name, std::int32_t textureFlag, std::int32_t first = 77)
{
    // A record is 248 bytes: two integers of 4 bytes and a name field of 240. Shorter names are
    // padded with NUL; a name of 240 bytes leaves no room for a terminator. Longer names are cut
    // so that the padding length cannot become negative.
    QByteArray record;
    appendInt32(record, first);
    appendInt32(record, textureFlag);
    record.append(name.left(240));
    record.append(QByteArray(248 - record.size(), '\0'));
    return record;
}

// Describes one file and its outcome. Names and flags are parallel lists, so entry i of one
// belongs to entry i of the other.
struct SubtoolsCase
{
    const char* label;
    QByteArray file;
    QStringList expectedNames; // empty: refused with expectedError
    QVector<bool> expectedFlags;
    QString expectedError;
};

TEST_F(ExchangeFilesTest, SubtoolRecordsPairNamesWithFlags)
{
    // This name fills its field completely, so the reader must stop at the field's end and not run
    // on into the next record.
    const QByteArray longName(240, 'x');
    // A flag is true for values other than zero, such as 5. An unnamed record takes its flag with
    // it, otherwise later flags would shift to the wrong subtool. A trailing piece of 100 bytes is
    // ignored, and fewer than two subtools are refused. Names with a slash or backslash, or the
    // name "..", are refused in either position, since a name becomes part of a path in the
    // exchange folder.
    const SubtoolsCase cases[] = {
        {"two subtools", subtoolRecord("Body", 0) + subtoolRecord("Scan", 5), {"Body", "Scan"}, {false, true}, ""},
        {"third subtool kept",
         subtoolRecord("Body", 1) + subtoolRecord("Scan", 0) + subtoolRecord("Extra", 1),
         {"Body", "Scan", "Extra"},
         {true, false, true},
         ""},
        {"empty name drops its flag too",
         subtoolRecord("", 1) + subtoolRecord("Body", 0) + subtoolRecord("Scan", 1),
         {"Body", "Scan"},
         {false, true},
         ""},
        {"name filling the whole field",
         subtoolRecord(longName, 0) + subtoolRecord("Scan", 0),
         {QString(longName), "Scan"},
         {false, false},
         ""},
        {"utf-8 name",
         subtoolRecord("K\xc3\xb6rper", 0) + subtoolRecord("Scan", 0),
         {QString::fromUtf8("K\xc3\xb6rper"), "Scan"},
         {false, false},
         ""},
        {"incomplete last record ignored",
         subtoolRecord("Body", 0) + subtoolRecord("Scan", 0) + subtoolRecord("Cut", 1).left(100),
         {"Body", "Scan"},
         {false, false},
         ""},
        {"one subtool", subtoolRecord("Body", 0), {}, {}, "2 subtools are needed to use Orlim"},
        {"empty file", "", {}, {}, "2 subtools are needed to use Orlim"},
        {"slash", subtoolRecord("../Body", 0) + subtoolRecord("Scan", 0), {}, {}, "Invalid subtool name: ../Body"},
        {"backslash", subtoolRecord("Body", 0) + subtoolRecord("a\\Scan", 0), {}, {}, "Invalid subtool name: a\\Scan"},
        {"dot dot", subtoolRecord("Body", 0) + subtoolRecord("..", 0), {}, {}, "Invalid subtool name: .."},
    };
    for (const SubtoolsCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeFile(file("subtools.txt"), c.file));
        // Old entries must vanish in each case: success replaces the lists, and an error leaves
        // both empty.
        QStringList files = {"stale"};
        QVector<bool> flags = {true};
        const QString error = readSubtools(files, flags, appDir(), "/exchange/");
        EXPECT_EQ(error, c.expectedError);
        QStringList expectedFiles;
        for (const QString& name : c.expectedNames)
            expectedFiles.append("/exchange/" + name);
        EXPECT_EQ(files, expectedFiles);
        EXPECT_EQ(flags, c.expectedFlags);
        // Callers index both lists together, so the lengths must agree after errors too.
        EXPECT_EQ(files.size(), flags.size());
    }
}

TEST_F(ExchangeFilesTest, MissingSubtoolsFileClearsListsAndNamesFile)
{
    // Unlike the folder and the parameters, the lists do not keep earlier content when the file is
    // missing.
    QStringList files = {"stale"};
    QVector<bool> flags = {true};
    EXPECT_EQ(readSubtools(files, flags, appDir(), "/exchange/"), appDir() + "/subtools.txt");
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(flags.isEmpty());
}

TEST_F(ExchangeFilesTest, DescriptionFilesThatAreNoFilesCountAsMissing)
{
    // A FIFO without a writer would block the open forever.
    ASSERT_EQ(::mkfifo(file("TempDirPath.txt").toUtf8().constData(), 0600), 0);
    // Mode 0600 lets the owner read and write, so a refusal cannot come from missing permissions.
    ASSERT_EQ(::mkfifo(file("params.txt").toUtf8().constData(), 0600), 0);
    // A directory with the expected name exists on disk, so checking for existence alone would not
    // be enough.
    ASSERT_TRUE(QDir(appDir()).mkdir("subtools.txt"));

    QString folder = "previous/";
    EXPECT_FALSE(readTempDirPath(folder, appDir()).isEmpty());
    EXPECT_EQ(folder, "previous/");
    PluginViewportParams params;
    // The result is the same path as for a missing file, so callers need no separate case for
    // pipes and directories.
    EXPECT_EQ(readViewportParams(params, appDir()), file("params.txt"));
    QStringList files;
    QVector<bool> flags;
    EXPECT_EQ(readSubtools(files, flags, appDir(), "/exchange/"), file("subtools.txt"));
}

} // namespace
