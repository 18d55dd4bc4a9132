// The headless tools' parameter file: fields given by name replace the
// defaults, the rest keep them; anything else is refused naming the file or
// the member.
#include "wrapping/WrappingParametersJson.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the path of a file that is already flushed and closed, because the local QFile is
// destroyed on return, so a reader may open it at once. A failed open is recorded but does not
// stop the test.
QString writeJson(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("wrapping.json");
    QFile file(path);
    // The name is the same on every call, so a second call in one directory replaces the first
    // text; truncating keeps no tail of a longer one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

} // namespace

TEST(WrappingParametersJson, GivenFieldsReplaceTheDefaultsAndTheRestKeepThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Wrapping::WrappingParametersRead read =
        Wrapping::readWrappingParametersJson(writeJson(dir, R"({"nSubdivisions": 2, "maxDp": 0.5})"));
    ASSERT_TRUE(read.ok) << read.message.toStdString();
    Wrapping::WrappingParameters expected;
    expected.nSubdivisions = 2;
    expected.maxDp = 0.5f;
    EXPECT_EQ(read.parameters, expected);
    // Comparing with a default-built object would also pass if defaults were all zero, so one
    // field not named in the JSON is checked for a real value.
    EXPECT_NE(read.parameters.nNodesToUse, 0);

    // An empty path means no file was asked for: the read succeeds with the defaults, unlike the
    // path of a missing file below.
    const Wrapping::WrappingParametersRead none = Wrapping::readWrappingParametersJson(QString());
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.parameters, Wrapping::WrappingParameters());
}

TEST(WrappingParametersJson, FilesThatAreNotParametersAreRefusedNamingWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* text; // nullptr: no file
        const char* message;
    };
    // The last two cases differ in kind: the fourth misspells the member's name, the fifth names a
    // real member but gives its number as a string.
    const Case cases[] = {
        {nullptr, "Cannot open file:"},
        {"[1, 2]", "Wrapping parameters must be a JSON object:"},
        {"{\"nSubdivisions\": ", "Wrapping parameters must be a JSON object:"},
        {R"({"nSubdivision": 2})", "Not a wrapping parameter with a number: nSubdivision"},
        {R"({"nSubdivisions": "2"})", "Not a wrapping parameter with a number: nSubdivisions"},
    };
    for (const Case& c : cases) {
        const QString path = c.text ? writeJson(dir, c.text) : dir.filePath("missing.json");
        const Wrapping::WrappingParametersRead read = Wrapping::readWrappingParametersJson(path);
        EXPECT_FALSE(read.ok) << c.message;
        // Only the start is compared, since the path, which differs with each temporary directory,
        // also has to appear in the message.
        EXPECT_TRUE(read.message.startsWith(c.message)) << read.message.toStdString();
        EXPECT_TRUE(read.message.contains(path)) << read.message.toStdString();
        EXPECT_EQ(read.parameters, Wrapping::WrappingParameters());
    }
}
