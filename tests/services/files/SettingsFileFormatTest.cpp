// Orlim's settings reader and writer against Qt's own INI reader and writer,
// which are the truth for what a settings file means: texts are written to
// files and read through QSettings with the INI format, and Orlim's reader
// must find the same keys with the same values; what Orlim writes must read
// the same in Qt's reader; what Qt writes must read the same in Orlim's.
// Texts whose values Qt would decode into something other than a fixed-size
// scalar are never given to QSettings here: where such a text must be
// refused, the same text with a harmless scalar in its place shows what Qt
// reads there.
#include "services/files/SettingsFileFormat.h"
#include "tests/support/SettingsFileDamage.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using namespace SettingsFileDamage;

// An int (type 2) of 5, and a date-time (type 16, not null) at the start of
// 1970 (Julian day 2440588 = 0x253d8c, midnight, UTC): harmless to Qt.
const QByteArray kIntPayload = "\\0\\0\\0\\x2\\0\\0\\0\\x5";
const QByteArray kDateTimePayload = "\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0\\x25\\x3d\\x8c\\0\\0\\0\\0\\x1";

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

std::string printable(const QByteArray& bytes)
{
    return bytes.toPercentEncoding(" ;=[]\"\\,@()").toStdString();
}

// A value as its kind and contents, exactly (a float by its bits).
std::string described(const QVariant& value)
{
    const int type = value.userType();
    std::string kind = value.isValid() ? value.typeName() : "invalid";
    if (type == QMetaType::Float || type == QMetaType::Double) {
        const double number = value.toDouble();
        char bits[40];
        if (type == QMetaType::Float) {
            const float f = value.value<float>();
            quint32 b;
            std::memcpy(&b, &f, sizeof b);
            std::snprintf(bits, sizeof bits, "%08x", b);
        } else {
            quint64 b;
            std::memcpy(&b, &number, sizeof b);
            std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(b));
        }
        return kind + ":" + bits;
    }
    if (type == QMetaType::QVariantList) {
        std::string text = kind + "[";
        for (const QVariant& element : value.toList())
            text += described(element) + ";";
        return text + "]";
    }
    if (type == QMetaType::QStringList)
        return kind + ":" + printable(value.toStringList().join('|').toUtf8());
    if (type == QMetaType::QByteArray)
        return kind + ":" + printable(value.toByteArray());
    if (type == QMetaType::QRect || type == QMetaType::QSize || type == QMetaType::QPoint) {
        const QRect r = value.toRect();
        const QSize s = value.toSize();
        const QPoint p = value.toPoint();
        return kind + ":" + std::to_string(r.x() + p.x()) + "," + std::to_string(r.y() + p.y()) + ","
               + std::to_string(r.width() + s.width()) + "," + std::to_string(r.height() + s.height());
    }
    if (type == QMetaType::QDateTime)
        return kind + ":" + value.toDateTime().toString(Qt::ISODate).toStdString();
    return kind + ":" + printable(value.toString().toUtf8());
}

std::string described(const QSettings::SettingsMap& values)
{
    std::string text;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        text += "{" + printable(it.key().toUtf8()) + " = " + described(it.value()) + "} ";
    return text;
}

} // namespace

class SettingsFileFormat : public ::testing::Test
{
protected:
    // A file of its own for each text: QSettings keeps what it read of a path.
    QString file(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString("case%1.ini").arg(++files));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // The keys and values QSettings reads from a file in the given format.
    QSettings::SettingsMap settingsReads(const QString& path, QSettings::Format format)
    {
        QSettings settings(path, format);
        QSettings::SettingsMap read;
        for (const QString& key : settings.allKeys())
            read.insert(key, isPlainKey(key) ? settings.value(key) : QVariant());
        return read;
    }
    QSettings::SettingsMap qtReads(const QByteArray& bytes) { return settingsReads(file(bytes), QSettings::IniFormat); }

    QTemporaryDir dir;
    int files = 0;
};

namespace {

// What Orlim's reader reads, or "refused".
std::string orlimReads(const QByteArray& bytes)
{
    QSettings::SettingsMap read;
    if (!readSettingsText(bytes, &read))
        return "refused";
    for (auto it = read.begin(); it != read.end(); ++it) {
        if (!isPlainKey(it.key()))
            it.value() = QVariant();
    }
    return described(read);
}

} // namespace

// Each form of the file with every kind of line end: comments, keys, values,
// group headers, continued lines, quoted line ends, escapes in keys.
TEST_F(SettingsFileFormat, ReadsTheKeysAndValuesQtReadsWithEveryLineEnd)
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
        {"a line without '='", {"x=1", "junk", "y=2"}},
        {"a continued value", {"x=a\\", "b", "y=2"}},
        {"a continued list", {"x=1,\\", " 2", "y=3"}},
        {"spaces kept before a continuation", {"x=a  \\", "", "y=1"}},
        {"a line end inside quotes", {"x=\"a", "b\"", "y=2"}},
        {"lists, quotes and spaces", {"x= a , b ,\"c \" ", "y=\"p;q\",r"}},
        {"escaped keys and group names", {"[a%20b]", "k%41=1", "c\\d=2", "e%UZ=3"}},
        {"[General] and [%General]", {"x=1", "[%General]", "y=2", "[General]", "z=3"}},
        {"a repeated key and group", {"[s]", "x=1", "x=2", "[t]", "y=1", "[s]", "x=3"}},
        {"one key named by two groups", {"[a/b]", "c=1", "[a]", "b\\c=2"}},
        {"a byte-order mark", {"\xEF\xBB\xBF;c", "x=1", "[s]", "y=2"}},
        {"a byte-order mark before a key", {"\xEF\xBB\xBF  x=1", "[s]", "y=2"}},
        {"a byte-order mark before a group header", {"\xEF\xBB\xBF[s]", "y=2"}},
        {"marks inside values of a marked file",
         {"\xEF\xBB\xBF[s]", "y=\"\xEF\xBB\xBF"
                             "a\",b\\t\xEF\xBB\xBF"
                             "c"}},
        {"marks inside values of an unmarked file",
         {"[s]", "y=\"\xEF\xBB\xBF"
                 "a\",b\\t\xEF\xBB\xBF"
                 "c"}},
        {"UTF-8 and Latin-1 text",
         {"\xEF\xBB\xBF"
          "x=gr\xC3\xBC\xC3\x9F"
          "e",
          "[s]", "y=caf\xE9"}},
        {"escaped and plain '@'", {"x=@@Variant(\\0)", "y=\\x40x", "z=a@b", "l=@@a, b"}},
    };
    for (const auto& form : forms) {
        for (const auto& ends : kLineEnds) {
            const QByteArray text = joined(form.lines, ends.ends);
            SCOPED_TRACE(testing::Message() << form.name << ", " << ends.name << ": " << printable(text));
            const QSettings::SettingsMap qt = qtReads(text);
            EXPECT_FALSE(qt.isEmpty());
            EXPECT_EQ(orlimReads(text), described(qt));
        }
    }
}

// Texts made at random from the bytes that steer Qt's INI reader, with
// byte-order marks (in front and inside values), UTF-8 and broken UTF-8, NUL
// bytes (in group names beside "general", keys and values), and no '@', so
// that QSettings decodes nothing: Orlim's reader must find every key Qt finds
// with the value Qt reads. A fixed seed keeps the texts the same on every run.
TEST_F(SettingsFileFormat, RandomTextsReadAsQtReadsThem)
{
    const QByteArray nul(1, '\0');
    const QVector<QByteArray> pieces = {";",
                                        "=",
                                        "=",
                                        "\"",
                                        "\"",
                                        "\\",
                                        "\\",
                                        "\r",
                                        "\n",
                                        "\r\n",
                                        "\n\r",
                                        " ",
                                        "\t",
                                        "[",
                                        "]",
                                        ",",
                                        ",",
                                        "%",
                                        "a",
                                        "b",
                                        "4",
                                        "x",
                                        "0",
                                        "U",
                                        "#",
                                        "\v",
                                        kMark,
                                        kMark,
                                        "\xEF",
                                        "\xBB",
                                        "\xC3",
                                        "\xA9",
                                        nul,
                                        "\xC3\xA9",
                                        "\xE2\x82\xAC",
                                        nul,
                                        "[general",
                                        "[%General" + nul,
                                        "[GENERAL" + nul,
                                        "%00"};
    std::mt19937 random(20261218u);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    int keysCompared = 0;
    int keysWithNul = 0;
    int keysInGeneralNulGroups = 0;
    for (int n = 0; n < 5000; ++n) {
        QByteArray text = percent(random) < 50 ? kMark : QByteArray();
        for (int i = length(random); i > 0; --i)
            text += pieces.at(pick(random));
        SCOPED_TRACE(printable(text));
        const QSettings::SettingsMap qt = qtReads(text);
        ASSERT_EQ(orlimReads(text), described(qt));
        keysCompared += qt.size();
        for (const QString& key : qt.keys()) {
            keysWithNul += key.contains(QChar(0)) ? 1 : 0;
            keysInGeneralNulGroups += key.startsWith(QString::fromLatin1("general\0", 8), Qt::CaseInsensitive) ? 1 : 0;
        }
    }
    // The texts are not all empty of keys, and NUL bytes reach names.
    EXPECT_GT(keysCompared, 2000);
    EXPECT_GT(keysWithNul, 100);
    EXPECT_GT(keysInGeneralNulGroups, 20);
}

// A NUL byte inside a group name is part of the name to Qt: "general" NUL,
// in any case, with anything after it or escaped as "%general", names a group
// of its own, not [General]. Keys and values with NUL bytes, and a NUL
// escaped in a name, read alike too; so does the store the texture export
// dialog reads, through QSettings in Orlim's format.
TEST_F(SettingsFileFormat, NamesWithANulByteReadAsQtReadsThem)
{
    const QByteArray nul(1, '\0');
    const QByteArray texts[] = {
        "[general" + nul + "]\n=",
        "[General" + nul + "]\ntextureExportSettings\\Quality=5\ntextureExportSettings\\LastDir=/tmp/textures\n",
        "[GENERAL" + nul + "x]\nk=1\n",
        "[%general" + nul + "]\nk=1\n",
        "[%GENERAL" + nul + "tail]\nk=1\n",
        "[ general" + nul + " ]\nk=1\n",
        "[" + nul + "general]\nk=1\n",
        "[general%00]\nk=1\n[%general%00]\nj=2\n",
        "[s]\nk" + nul + "ey=1\nv=a" + nul + "b\nw=\"c" + nul + "\"," + nul + "d\n",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(printable(text));
        const QSettings::SettingsMap qt = qtReads(text);
        EXPECT_EQ(orlimReads(text), described(qt));
        EXPECT_EQ(described(settingsReads(file(text), settingsIniFormat())), described(qt));
        EXPECT_FALSE(qt.contains("k"));
        EXPECT_FALSE(qt.contains("textureExportSettings/Quality"));
    }
    EXPECT_EQ(texts[0].size(), 12);
}

// A byte-order mark that opens a piece of a value (after a quote, a dropped
// escape or an escaped letter) is dropped by Qt's UTF-8 decoding in a file
// that starts with a mark, so a marker split by one is a marker to Qt. At
// every split of both markers, a harmless payload shows what Qt reads there
// and Orlim's reader must read it alike; the crashing payloads are refused
// with their line. In a file without the leading mark the same bytes are
// Latin-1 text to both readers.
TEST_F(SettingsFileFormat, MarksInsideAnEncodedValueAreReadAsQtReadsThemAndCrashingOnesRefused)
{
    const struct
    {
        const char* name;
        QByteArray marker;
        QByteArray harmless;
        QVector<QByteArray> crashing;
    } markers[] = {
        {"variant", "@Variant(", kIntPayload, crashingPayloads()},
        {"date-time", "@DateTime(", kDateTimePayload, crashingPayloads()},
    };
    // The value with the mark joined in after the marker's first `split`
    // characters.
    const struct
    {
        const char* name;
        QByteArray (*value)(const QByteArray& marker, int split, const QByteArray& payload);
    } joins[] = {
        {"after a quote", [](const QByteArray& m, int k,
                             const QByteArray& p) { return m.left(k) + "\"" + kMark + m.mid(k) + p + ")\""; }},
        {"after a dropped escape", [](const QByteArray& m, int k,
                                      const QByteArray& p) { return m.left(k) + "\\q" + kMark + m.mid(k) + p + ")"; }},
        {"after an escaped letter",
         [](const QByteArray& m, int k, const QByteArray& p) {
             return m.left(k - 1) + "\\x" + QByteArray::number(uchar(m.at(k - 1)), 16) + kMark + m.mid(k) + p + ")";
         }},
    };
    int refused = 0;
    for (const auto& marker : markers) {
        for (const auto& join : joins) {
            for (int split = 1; split < marker.marker.size(); ++split) {
                const QByteArray harmless = "[s]\nx=" + join.value(marker.marker, split, marker.harmless) + "\n";
                SCOPED_TRACE(testing::Message()
                             << marker.name << ", " << join.name << ", split " << split << ": " << printable(harmless));
                // Qt sees the marker and decodes the payload.
                const QSettings::SettingsMap qt = qtReads(kMark + harmless);
                ASSERT_TRUE(qt.contains("s/x"));
                EXPECT_EQ(qt.value("s/x").userType(),
                          marker.harmless == kIntPayload ? int(QMetaType::Int) : int(QMetaType::QDateTime));
                if (marker.harmless == kIntPayload) {
                    EXPECT_EQ(orlimReads(kMark + harmless), described(qt));
                }

                for (const QByteArray& payload : marker.crashing) {
                    const QByteArray crashing = kMark + "[s]\nx=" + join.value(marker.marker, split, payload) + "\n";
                    QSettings::SettingsMap read;
                    QString reason;
                    EXPECT_FALSE(readSettingsText(crashing, &read, &reason)) << printable(crashing);
                    EXPECT_EQ(reason, QString("line 2 holds an encoded value that settings never hold"));
                    ++refused;
                }

                // Without the leading mark, the mark is three Latin-1
                // characters of a plain string to both.
                const QSettings::SettingsMap plain = qtReads(harmless);
                EXPECT_EQ(plain.value("s/x").userType(), int(QMetaType::QString));
                EXPECT_EQ(orlimReads(harmless), described(plain));
            }
        }
    }
    EXPECT_EQ(refused, 3 * 3 * (8 + 9));
}

// The crashing values behind a comment ended by each kind of line end (a bare
// CR hid them from an earlier check), in a group and before one, as a list
// element and in the escaped spellings of '@'.
TEST_F(SettingsFileFormat, CrashingValuesAreRefusedWithTheirLineWhereverTheyStand)
{
    const QByteArray list = "@Variant(" + kListPayload + ")";
    const QByteArray polygon = "@Variant(" + kPolygonPayload + ")";
    for (const auto& ends : kLineEnds) {
        for (const QVector<QByteArray>& lines :
             {QVector<QByteArray>{";c", "x=VALUE"}, QVector<QByteArray>{"[wrappingSettings]", ";c", "x=VALUE"},
              QVector<QByteArray>{";c", "x=1", ";d", "x=VALUE", "[s]", "y=2"},
              QVector<QByteArray>{"[s]", "y=2", "[t]", "x=1, VALUE"}}) {
            const QByteArray text = joined(lines, ends.ends);
            SCOPED_TRACE(testing::Message() << ends.name << ": " << printable(text));
            const int line = lines.indexOf(lines.last().startsWith("x=1,") ? "x=1, VALUE" : "x=VALUE") + 1;
            // Qt reads a value at that place: a harmless one is read alike.
            QByteArray plain = text;
            plain.replace("VALUE", "@Variant(" + kIntPayload + ")");
            EXPECT_EQ(orlimReads(plain), described(qtReads(plain)));

            for (const QByteArray& value : {list, polygon, "\\x40" + list.mid(1), "\\100" + polygon.mid(1),
                                            "\\x10040" + list.mid(1), "\"@Var\"  iant(" + kListPayload + ")"}) {
                QByteArray crashing = text;
                crashing.replace("VALUE", value);
                QSettings::SettingsMap read;
                QString reason;
                EXPECT_FALSE(readSettingsText(crashing, &read, &reason)) << value.toStdString();
                EXPECT_EQ(reason.toStdString(),
                          QString("line %1 holds an encoded value that settings never hold").arg(line).toStdString());
                EXPECT_TRUE(read.isEmpty());
            }
        }
    }
}

// A "@Variant(...)" of a fixed-size kind holds exactly that kind's bytes: a
// payload cut short or run long, or one with a character beyond Latin-1, is
// no value of the kind, and the reader reads no byte beyond it.
TEST_F(SettingsFileFormat, ScalarsOfTheWrongLengthAreRefused)
{
    const QByteArray payloads[] = {
        "",
        "\\0\\0\\0",
        "\\0\\0\\0\\x2",
        "\\0\\0\\0\\x2\\0\\0\\x5",
        "\\0\\0\\0\\x2\\0\\0\\0\\0\\x5",
        "\\0\\0\\0\\x1",
        "\\0\\0\\0\\x6\\0\\0\\0\\0",
        "\\0\\0\\0\\x87\\x100\\0\\0\\0",
        "\\0\\0\\0\\0\\0",
    };
    for (const QByteArray& payload : payloads) {
        QSettings::SettingsMap read;
        EXPECT_FALSE(readSettingsText("x=@Variant(" + payload + ")\n", &read)) << payload.toStdString();
    }
    // The same kinds with their own lengths are read.
    EXPECT_EQ(orlimReads("a=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nb=@Variant(\\0\\0\\0\\x1\\x1)\n"
                         "c=@Variant(\\0\\0\\0\\0)\n"),
              "{a = int:5} {b = bool:true} {c = invalid:} ");
}

namespace {

QVariant floatValue(float number)
{
    return QVariant::fromValue(number);
}

// Keys and values of every kind Orlim's writer writes, with the characters
// that the INI syntax escapes or quotes.
QSettings::SettingsMap valuesOfEveryKind()
{
    QSettings::SettingsMap values;
    const QVariant each[] = {
        QString(),
        QString("plain"),
        QString(" leading and trailing "),
        QString("a;b,c=d"),
        QString("quote\" back\\slash"),
        QString("@at"),
        QString("@@two"),
        QString("@Variant(\\0\\0\\0\\t)"),
        QString("tab\tnew\nreturn\rbell\a"),
        QString::fromLatin1("\0"
                            "1\x01"
                            "f\x7f"
                            "e",
                            6),
        QString::fromUtf8("gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x82\xAC"
                          "1"),
        0,
        -3,
        std::numeric_limits<int>::max(),
        4000000000u,
        -(qlonglong(1) << 40),
        std::numeric_limits<qulonglong>::max(),
        true,
        false,
        0.1,
        -1e300,
        floatValue(2.5f),
        floatValue(10.0f), // its bytes put a hex digit after an escape
        floatValue(0.002f),
        floatValue(-0.0f),
        floatValue(std::numeric_limits<float>::infinity()),
        QStringList{"a", " b ", "@c", "d,e"},
        QStringList{},
        QVariantList{QString("x"), floatValue(0.5f)},
        QByteArray("\0raw\xff bytes", 11),
        QRect(1, -2, 30, 40),
        QSize(5, 6),
        QPoint(-7, 8),
        QVariant(QChar(0x20ac)),
        QVariant(),
    };
    int n = 0;
    for (const QVariant& value : each)
        values.insert(QString("values/v%1").arg(n++, 2, 10, QChar('0')), value);
    values.insert("top", 1);
    values.insert("General/x", 2); // Qt writes the group as [%General]
    values.insert("a b/c%d;e", 3);
    values.insert(QString::fromUtf8("\xC3\xBC"
                                    "ber/\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"),
                  4);
    values.insert("g/sub/key", 5);
    values.insert(QString::fromLatin1("general\0/k\0ey", 13), 6); // a NUL is written escaped, as in Qt
    return values;
}

} // namespace

// What Orlim writes reads in Qt's reader as Qt wrote it, and what Qt writes
// reads in Orlim's reader as Qt reads it: files written by earlier versions,
// which wrote with Qt, read the same, and Qt reads what this one writes.
TEST_F(SettingsFileFormat, FilesWrittenByEitherWriterReadTheSameInBothReaders)
{
    const QSettings::SettingsMap values = valuesOfEveryKind();

    QByteArray orlimText;
    QString reason;
    ASSERT_TRUE(writeSettingsText(values, &orlimText, &reason)) << reason.toStdString();
    const QString orlimFile = file(orlimText);

    const QString qtFile = dir.filePath("qt.ini");
    {
        QSettings qt(qtFile, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            qt.setValue(it.key(), it.value());
    }
    QFile written(qtFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray qtText = written.readAll();

    // A copy: QSettings keeps the values it wrote for the file it wrote.
    const QSettings::SettingsMap qtReadsQt = settingsReads(file(qtText), QSettings::IniFormat);
    ASSERT_EQ(qtReadsQt.size(), values.size());
    EXPECT_EQ(described(settingsReads(orlimFile, QSettings::IniFormat)), described(qtReadsQt)) << printable(orlimText);
    EXPECT_EQ(orlimReads(qtText), described(qtReadsQt)) << printable(qtText);
    EXPECT_EQ(orlimReads(orlimText), described(qtReadsQt));
    // Through QSettings in Orlim's format too.
    EXPECT_EQ(described(settingsReads(orlimFile, settingsIniFormat())), described(qtReadsQt));

    // Strings, floats, string lists and bytes come back as they went in.
    for (const char* key : {"values/v02", "values/v03", "values/v05", "values/v06", "values/v07", "values/v09",
                            "values/v10", "values/v21", "values/v22", "values/v25", "values/v26", "values/v29"})
        EXPECT_EQ(described(qtReadsQt.value(key)), described(values.value(key))) << key;
}

// A store and a preset as the earlier version wrote them (Qt's INI writer),
// byte for byte: the values written read back.
TEST_F(SettingsFileFormat, FilesOfTheEarlierVersionReadBackTheirValues)
{
    const QByteArray store = "[textureTransferSettings]\n"
                             "Distance=@Variant(\\0\\0\\0\\x87>\\0\\0\\0)\n"
                             "Height=1024\n"
                             "LimitDistance=true\n"
                             "UOffset=-3\n"
                             "\n"
                             "[viewportVisualSettings]\n"
                             "lightningBase=true\n"
                             "wireframeScan=false\n";
    const QByteArray preset = "[wrappingSettings]\n"
                              "Control_points_weight_final=@Variant(\\0\\0\\0\\x87\\0\\0\\0\\0)\n"
                              "Control_points_weight_initial=@Variant(\\0\\0\\0\\x87\\x41 \\0\\0)\n"
                              "Dp_final=\"@Variant(\\0\\0\\0\\x87;\\x3\\x12o)\"\n"
                              "Normals_threshold=@Variant(\\0\\0\\0\\x87?&ff)\n"
                              "Sampling_final=@Variant(\\0\\0\\0\\x87<\\xf5\\xc2\\x8f)\n"
                              "Subdivisions=4\n";
    QSettings::SettingsMap expected;
    expected.insert("textureTransferSettings/Distance", floatValue(0.125f));
    expected.insert("textureTransferSettings/Height", QString("1024"));
    expected.insert("textureTransferSettings/LimitDistance", QString("true"));
    expected.insert("textureTransferSettings/UOffset", QString("-3"));
    expected.insert("viewportVisualSettings/lightningBase", QString("true"));
    expected.insert("viewportVisualSettings/wireframeScan", QString("false"));
    EXPECT_EQ(orlimReads(store), described(expected));

    expected.clear();
    expected.insert("wrappingSettings/Control_points_weight_final", floatValue(0.0f));
    expected.insert("wrappingSettings/Control_points_weight_initial", floatValue(10.0f));
    expected.insert("wrappingSettings/Dp_final", floatValue(0.002f));
    expected.insert("wrappingSettings/Normals_threshold", floatValue(0.65f));
    expected.insert("wrappingSettings/Sampling_final", floatValue(0.03f));
    expected.insert("wrappingSettings/Subdivisions", QString("4"));
    EXPECT_EQ(orlimReads(preset), described(expected));
}

// A value of a kind the reader would refuse is not written: the writer fails,
// and a store in Orlim's format reports the error and keeps its file.
TEST_F(SettingsFileFormat, KindsTheReaderRefusesAreNotWritten)
{
    const QVariant refused[] = {
        QDateTime(QDate(2026, 12, 18), QTime(1, 2), Qt::UTC),
        QVariantMap{{"a", 1}},
        QVariant::fromValue(short(3)),
        QVariantList{QVariantList{1, 2}, 3},
        QVariantList{QString("one element")},
    };
    for (const QVariant& value : refused) {
        QSettings::SettingsMap values;
        values.insert("k", value);
        QByteArray text = "untouched";
        QString reason;
        EXPECT_FALSE(writeSettingsText(values, &text, &reason)) << value.typeName();
        EXPECT_EQ(text, QByteArray("untouched"));
        EXPECT_TRUE(reason.contains("\"k\"")) << reason.toStdString();

        const QByteArray original = "[s]\nx=1\n";
        const QString path = file(original);
        {
            QSettings store(path, settingsIniFormat());
            store.setValue("k", value);
            store.sync();
            EXPECT_EQ(store.status(), QSettings::AccessError) << value.typeName();
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), original);
    }
}

// Through QSettings: a store in Orlim's format writes and reads its values,
// and a file its reader refuses gives a format error and no values.
TEST_F(SettingsFileFormat, StoresInOrlimsFormatKeepTheirValuesAndRefuseDamage)
{
    const QString path = dir.filePath("store.ini");
    {
        QSettings store(path, settingsIniFormat());
        store.setValue("g/size", 7);
        store.setValue("g/distance", floatValue(0.25f));
        store.setValue("path", QString("/tmp/a b;c"));
        store.setValue("general/lower", 2);
    }
    {
        QSettings store(path, settingsIniFormat());
        EXPECT_EQ(store.status(), QSettings::NoError);
        EXPECT_EQ(store.value("g/size").toInt(), 7);
        EXPECT_EQ(store.value("g/distance").userType(), int(QMetaType::Float));
        EXPECT_EQ(store.value("g/distance").toFloat(), 0.25f);
        EXPECT_EQ(store.value("path").toString(), QString("/tmp/a b;c"));
        EXPECT_EQ(store.value("general/lower").toInt(), 2);
    }

    const QString damaged = file(kMark + "[g]\nsize=7\nx=@Var\"" + kMark + "iant(" + kListPayload + ")\"\n");
    QSettings store(damaged, settingsIniFormat());
    EXPECT_EQ(store.status(), QSettings::FormatError);
    EXPECT_TRUE(store.allKeys().isEmpty());
}

TEST_F(SettingsFileFormat, FilesThatCannotBeReadSafelyAreRefused)
{
    const QString crashing = file(";c\rx=@Variant(" + kListPayload + ")\r");
    QSettings::SettingsMap values;
    values.insert("kept", 1);
    QString reason;
    EXPECT_FALSE(readSettingsFile(crashing, &values, &reason));
    EXPECT_EQ(reason, QString("line 2 holds an encoded value that settings never hold"));
    EXPECT_EQ(values.size(), 1);

    // Missing: read as empty, as QSettings does.
    EXPECT_TRUE(readSettingsFile(dir.filePath("missing.ini"), &values));
    EXPECT_TRUE(values.isEmpty());
    // A folder is no file.
    EXPECT_FALSE(readSettingsFile(dir.path(), &values, &reason));
    EXPECT_FALSE(reason.isEmpty());
    // Nor is a file over the limit read.
    const QString large = dir.filePath("large.ini");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(out.resize(kMaxSettingsFileBytes + 1));
    }
    EXPECT_FALSE(readSettingsFile(large, &values, &reason));
    EXPECT_EQ(reason, QString("larger than 16 MB"));
}

namespace {

// A device over bytes in memory that tells the size it is given (the true one,
// or a wrong one, as a file that grows while read does) and records the most
// bytes a read asked of it.
class SizeTellingDevice : public QIODevice
{
public:
    SizeTellingDevice(const QByteArray& contents, qint64 toldSize) : m_contents(contents), m_toldSize(toldSize)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_toldSize; }
    qint64 largestAsk() const { return m_largestAsk; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        m_largestAsk = qMax(m_largestAsk, maxSize);
        const qint64 count = qMin(maxSize, qint64(m_contents.size()) - m_offset);
        std::memcpy(data, m_contents.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_contents;
    qint64 m_toldSize;
    qint64 m_offset = 0;
    qint64 m_largestAsk = 0;
};

QByteArray settingsLines(int bytes)
{
    QByteArray text = "[s]\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
    return text;
}

} // namespace

// A read asks the device for about what it holds, not for the whole limit at
// once (which made every read of a store take a buffer of 16 MB): the size it
// tells and one byte more, or, when it holds more than it tells, chunks that
// grow with what was read. QIODevice's own buffer may ask for up to 16 KB.
// What it holds is read all the same, and more than the limit is refused.
TEST_F(SettingsFileFormat, ReadsAskForAboutWhatTheFileHolds)
{
    constexpr qint64 kQtBufferChunk = 16384;
    const struct
    {
        const char* name;
        int bytes;
        qint64 toldSize; // -1: the true one
        // The largest read allowed: this many times what the device holds, and more.
        int timesHeld;
        qint64 more;
    } cases[] = {
        {"a small store", 300, -1, 1, kQtBufferChunk},
        {"a large store", 200000, -1, 1, 1},
        {"a store that grew from nothing", 200000, 0, 2, kQtBufferChunk},
        {"a store that grew", 200000, 1000, 2, kQtBufferChunk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = settingsLines(c.bytes);
        QSettings::SettingsMap expected;
        ASSERT_TRUE(readSettingsText(text, &expected));
        ASSERT_GT(expected.size(), 10);
        SizeTellingDevice device(text, c.toldSize < 0 ? text.size() : c.toldSize);
        QSettings::SettingsMap read;
        QString reason;
        EXPECT_TRUE(readSettingsDevice(device, &read, &reason)) << reason.toStdString();
        EXPECT_EQ(described(read), described(expected));
        EXPECT_LE(device.largestAsk(), c.timesHeld * text.size() + c.more);
    }

    // One byte over the limit, told or not.
    const QByteArray tooLarge(int(kMaxSettingsFileBytes + 1), '\n');
    for (const qint64 toldSize : {kMaxSettingsFileBytes + 1, qint64(0)}) {
        SizeTellingDevice device(tooLarge, toldSize);
        QSettings::SettingsMap read;
        read.insert("kept", 1);
        QString reason;
        EXPECT_FALSE(readSettingsDevice(device, &read, &reason)) << toldSize;
        EXPECT_EQ(reason, QString("larger than 16 MB"));
        EXPECT_EQ(read.size(), 1);
        EXPECT_LE(device.largestAsk(), kMaxSettingsFileBytes + 1);
    }
}
