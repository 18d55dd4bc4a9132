// The settings file check reads a file as Qt's INI reader does, before Qt
// reads it. The truth for what Qt reads is QSettings itself: every text below
// is written to a file and read back through QSettings with the INI format,
// and the check must find the same keys with the same values. Texts whose
// values Qt would decode are never given to QSettings here; their lines are
// first shown to be read by Qt with a plain value in the same place.
#include "services/files/SettingsFileCheck.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

using KeyValues = QMap<QString, QStringList>;

// A list of 2^31 - 1 items (std::bad_alloc) and a polygon of 2^28 points
// (a crash in the GUI library), in the settings library's encoding.
const QByteArray kListValue = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
const QByteArray kPolygonValue = "@Variant(\\0\\0\\0\\x47\\x10\\0\\0\\0)";

// The line ends Qt's INI reader knows, and a mix of them.
const struct
{
    const char* name;
    QVector<QByteArray> ends; // used in turn, one after another
} kLineEnds[] = {
    {"LF", {"\n"}}, {"CR", {"\r"}}, {"CR LF", {"\r\n"}}, {"LF CR", {"\n\r"}}, {"mixed", {"\r", "\n\r", "\n", "\r\n"}},
};

// Joins the lines with the line ends in turn, and ends the last one too.
QByteArray joined(const QVector<QByteArray>& lines, const QVector<QByteArray>& ends)
{
    QByteArray text;
    for (int i = 0; i < lines.size(); ++i)
        text += lines[i] + ends[i % ends.size()];
    return text;
}

// Keys that QSettings::value finds as they are spelt: not empty, no leading,
// trailing or doubled '/'.
bool isPlainKey(const QString& key)
{
    return !key.isEmpty() && !key.startsWith('/') && !key.endsWith('/') && !key.contains("//");
}

class SettingsFileCheck : public ::testing::Test
{
protected:
    // The keys and values QSettings reads from the bytes (each case gets a
    // file of its own: QSettings keeps what it read of a path).
    KeyValues qtReads(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString("case%1.ini").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        KeyValues read;
        for (const QString& key : settings.allKeys())
            read.insert(key, isPlainKey(key) ? settings.value(key).toStringList() : QStringList());
        return read;
    }

    QTemporaryDir dir;
    int files = 0;
};

// What the check reads, the later of a repeated key kept as Qt keeps it.
KeyValues checkReads(const QByteArray& bytes)
{
    KeyValues read;
    for (const SettingsTextEntry& entry : readSettingsText(bytes))
        read.insert(entry.key, isPlainKey(entry.key) ? entry.elements : QStringList());
    return read;
}

std::string printable(const QByteArray& bytes)
{
    return bytes.toPercentEncoding(" ;=[]\"\\,").toStdString();
}

std::string printable(const KeyValues& values)
{
    std::string text;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        text += "{" + printable(it.key().toUtf8()) + " = " + printable(it.value().join('|').toUtf8()) + "} ";
    return text;
}

} // namespace

// Each form of the file with every kind of line end: comments, keys, values,
// group headers, continued lines, quoted line ends, escapes in keys.
TEST_F(SettingsFileCheck, ReadsTheKeysAndValuesQtReadsWithEveryLineEnd)
{
    const struct
    {
        const char* name;
        QVector<QByteArray> lines;
    } forms[] = {
        {"a comment before a key", {";c", "Subdivisions=5"}},
        {"comments in a row, an empty line", {";a", ";b", "", "  ;c", "x=1"}},
        {"a comment before a group header", {";c", "[wrappingSettings]", "Subdivisions=5"}},
        {"a comment before an indented key", {";c", "  x = 1 ", "y=2"}},
        {"a comment after a value", {"x=1 ;c", "y=2"}},
        {"a comment after a group header", {"[g] ;c", "x=1"}},
        {"a group header cut by a comment", {"[s;c", "t]", "x=1"}},
        {"'#' is no comment", {"#c", "x=1"}},
        {"a continued value", {"x=a\\", "b", "y=2"}},
        {"a continued list", {"x=1,\\", " 2", "y=3"}},
        {"spaces kept before a continuation", {"x=a  \\", "", "y=1"}},
        {"a line end inside quotes", {"x=\"a", "b\"", "y=2"}},
        {"lists, quotes and spaces", {"x= a , b ,\"c \" ", "y=\"p;q\",r"}},
        {"escaped keys and group names", {"[a%20b]", "k%41=1", "c\\d=2", "e%UZ=3"}},
        {"[General] and [%General]", {"x=1", "[%General]", "y=2", "[General]", "z=3"}},
        {"a repeated key", {"[s]", "x=1", "x=2"}},
        {"a byte-order mark", {"\xEF\xBB\xBF;c", "x=1", "[s]", "y=2"}},
        {"a byte-order mark before a key", {"\xEF\xBB\xBF  x=1", "[s]", "y=2"}},
        {"a byte-order mark before a group header", {"\xEF\xBB\xBF[s]", "y=2"}},
    };
    for (const auto& form : forms) {
        for (const auto& ends : kLineEnds) {
            const QByteArray text = joined(form.lines, ends.ends);
            SCOPED_TRACE(testing::Message() << form.name << ", " << ends.name << ": " << printable(text));
            const KeyValues qt = qtReads(text);
            EXPECT_FALSE(qt.isEmpty());
            EXPECT_EQ(printable(checkReads(text)), printable(qt));
            EXPECT_TRUE(settingsTextIsSafe(text));
        }
    }
}

// The values that crash the settings library, behind a comment ended by each
// kind of line end (a bare CR hid them once), in a group and before one.
TEST_F(SettingsFileCheck, CrashingValuesAfterACommentAreRefusedWithTheirLine)
{
    for (const auto& ends : kLineEnds) {
        for (const QVector<QByteArray>& lines :
             {QVector<QByteArray>{";c", "x=VALUE"}, QVector<QByteArray>{"[wrappingSettings]", ";c", "x=VALUE"},
              QVector<QByteArray>{";c", "x=1", ";d", "x=VALUE", "[s]", "y=2"}}) {
            const QByteArray text = joined(lines, ends.ends);
            SCOPED_TRACE(testing::Message() << ends.name << ": " << printable(text));
            const int line = lines.indexOf("x=VALUE") + 1;
            // Qt reads a value at that place: a plain one is shown.
            QByteArray plain = text;
            plain.replace("VALUE", "5");
            const QString key = lines.first().startsWith('[') ? "wrappingSettings/x" : "x";
            EXPECT_EQ(qtReads(plain).value(key), QStringList{"5"});
            EXPECT_EQ(checkReads(plain).value(key), QStringList{"5"});
            EXPECT_TRUE(settingsTextIsSafe(plain));

            for (const QByteArray& value : {kListValue, kPolygonValue}) {
                QByteArray crashing = text;
                crashing.replace("VALUE", value);
                QString reason;
                EXPECT_FALSE(settingsTextIsSafe(crashing, &reason)) << value.toStdString();
                EXPECT_EQ(reason.toStdString(),
                          QString("line %1 holds an encoded value that settings never hold").arg(line).toStdString());
            }
        }
    }
}

// Texts made at random from the characters that steer Qt's INI reader (no
// '@', so that QSettings decodes nothing): the check must find every key Qt
// finds with the value Qt reads. A fixed seed keeps the texts the same on
// every run.
TEST_F(SettingsFileCheck, RandomTextsReadAsQtReadsThem)
{
    const QByteArray alphabet = ";;==\"\\\\\r\r\n\n  \t[],%aabb4x0U#\v";
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    int keysCompared = 0;
    for (int n = 0; n < 4000; ++n) {
        QByteArray text = percent(random) < 10 ? "\xEF\xBB\xBF" : "";
        for (int i = length(random); i > 0; --i)
            text += alphabet.at(pick(random));
        SCOPED_TRACE(printable(text));
        const KeyValues qt = qtReads(text);
        const KeyValues check = checkReads(text);
        ASSERT_EQ(printable(check), printable(qt));
        keysCompared += qt.size();
    }
    // The texts are not all empty of keys.
    EXPECT_GT(keysCompared, 2000);
}

TEST_F(SettingsFileCheck, FilesThatCannotBeReadSafelyAreRefused)
{
    const QString crashing = dir.filePath("crashing.ini");
    {
        QFile file(crashing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(";c\rx=" + kListValue + "\r");
    }
    QString reason;
    EXPECT_FALSE(settingsFileIsSafe(crashing, &reason));
    EXPECT_EQ(reason, QString("line 2 holds an encoded value that settings never hold"));

    // Missing: Qt reads it as empty.
    EXPECT_TRUE(settingsFileIsSafe(dir.filePath("missing.ini")));
    EXPECT_FALSE(settingsFileIsSafe(dir.path(), &reason));
    EXPECT_FALSE(reason.isEmpty());
}
