#include "services/files/SettingsFileFormat.h"

#include "services/files/RegularFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTextCodec>
#include <QVector>
#include <QtEndian>

#include <cstring>

namespace {

// One line of the file as the INI syntax cuts it: where it starts, how long
// it is and where its first '=' outside quotes lies (-1 when none).
struct IniLine
{
    int start = 0;
    int length = 0;
    int equals = -1;
};

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads the line of data[*position, end) that starts at *position (after
// white space) and moves *position past it; false when only white space and
// comments are left. A line ends at a '\n' or '\r' outside quotes (the other
// half of a CR LF or LF CR pair is white space before the next line) and
// before a ';' outside quotes that does not open it. A backslash makes the
// next character part of the line, and a CR LF or LF CR pair after it. A ';'
// that opens a line makes the rest of it, up to the next '\n' or '\r', a
// comment: the white space after it is skipped and the line read goes on
// there.
bool readIniLine(const QByteArray& data, int end, int* position, IniLine* line)
{
    int start = *position;
    while (start < end && isLineSpace(data.at(start)))
        ++start;
    int equals = -1;
    bool inQuotes = false;
    int i = start;
    while (i < end) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < end) {
                const char escaped = data.at(i++);
                if (i < end) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < end && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < end && isLineSpace(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    *position = i;
    line->start = start;
    line->length = i - start;
    line->equals = equals;
    return line->length > 0;
}

// The line number (from 1) of an offset that lies in no line end: LF, CR,
// CR LF and LF CR each end one line.
int lineNumberAt(const QByteArray& data, int offset)
{
    int number = 1;
    for (int i = 0; i < offset; ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r')
            continue;
        ++number;
        if (i + 1 < offset && (data.at(i + 1) == '\n' || data.at(i + 1) == '\r') && data.at(i + 1) != c)
            ++i;
    }
    return number;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A key or group name of data[from, to) as Qt's INI reader unescapes it: a
// backslash is a '/', "%XX" and "%UXXXX" are the character of that hex code,
// any other '%' stays, and other bytes are Latin-1.
QString unescapedKey(const QByteArray& data, int from, int to)
{
    QString key;
    int i = from;
    while (i < to) {
        const char c = data.at(i);
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            key += QLatin1Char(c);
            ++i;
            continue;
        }
        const int digits = data.at(i + 1) == 'U' ? 4 : 2;
        const int first = digits == 4 ? i + 2 : i + 1;
        bool ok = false;
        const int code = first + digits <= to ? data.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// Whether name is word in any case, all of it: a NUL byte inside name is
// part of it, as it is to Qt's reader ("general" NUL names a group of its own).
bool isWordIgnoringCase(const QByteArray& name, const char* word)
{
    return name.size() == int(std::strlen(word)) && qstrnicmp(name.constData(), word, uint(name.size())) == 0;
}

// The prefix a group header line gives its keys: "" for [General] and
// before any header, otherwise the name between '[' and the first ']' of
// the line (or its end), trimmed and unescaped, followed by a '/'.
QString groupPrefix(const QByteArray& data, const IniLine& line)
{
    const int lineEnd = line.start + line.length;
    int close = line.start;
    while (close < lineEnd && data.at(close) != ']')
        ++close;
    const QByteArray name = data.mid(line.start + 1, close - line.start - 1).trimmed();
    if (isWordIgnoringCase(name, "general"))
        return QString();
    if (isWordIgnoringCase(name, "%general"))
        return QString::fromLatin1(name.constData() + 1, name.size() - 1) + QLatin1Char('/');
    return unescapedKey(name, 0, name.size()) + QLatin1Char('/');
}

void chopTrailingSpaces(QString& text, int limit)
{
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

// The value text [from, to) unescaped: the elements of a list split at
// commas outside quotes (one element when there is none), quotes removed, the
// C escapes, \x hex and octal escapes of any length (kept to 16 bits) and
// escaped line ends resolved, other escaped characters dropped, leading
// spaces and unquoted trailing spaces removed (up to the last escape; none
// when the text ends inside an escape). The text between escapes, quotes and
// commas is decoded a piece at a time, by codec when there is one (which
// drops a byte-order mark that opens a piece) and as Latin-1 otherwise.
QStringList unescapedElements(const QByteArray& data, int from, int to, const QTextCodec* codec)
{
    QStringList elements;
    QString current;
    bool inQuotes = false;
    bool quoted = false;
    int chopLimit = 0;
    int i = from;
    auto skipSpaces = [&] {
        while (i < to && (data.at(i) == ' ' || data.at(i) == '\t'))
            ++i;
        chopLimit = current.size();
    };
    skipSpaces();
    bool endsInEscape = false;
    while (i < to) {
        const char c = data.at(i);
        if (c == '\\') {
            ++i;
            if (i >= to) {
                endsInEscape = true;
                break;
            }
            const char e = data.at(i++);
            // The C escapes: the letter and what it stands for.
            static const char simple[] = "a\ab\bf\fn\nr\rt\tv\v\"\"?\?''\\\\";
            const char* letter = e ? std::strchr(simple, e) : nullptr;
            if (letter && (letter - simple) % 2 == 0) {
                current += QLatin1Char(letter[1]);
            } else if (e == 'x') {
                if (i >= to) {
                    endsInEscape = true;
                    break;
                }
                if (hexDigit(data.at(i)) >= 0) {
                    uint value = 0;
                    while (i < to && hexDigit(data.at(i)) >= 0)
                        value = (value << 4) + uint(hexDigit(data.at(i++)));
                    current += QChar(ushort(value));
                    endsInEscape = i >= to;
                }
            } else if (e >= '0' && e <= '7') {
                uint value = uint(e - '0');
                while (i < to && data.at(i) >= '0' && data.at(i) <= '7')
                    value = (value << 3) + uint(data.at(i++) - '0');
                current += QChar(ushort(value));
                endsInEscape = i >= to;
            } else if (e == '\n' || e == '\r') {
                if (i < to && (data.at(i) == '\n' || data.at(i) == '\r') && data.at(i) != e)
                    ++i;
            }
            chopLimit = current.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(current, chopLimit);
            elements.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
            continue;
        }
        // A piece runs to the next backslash, quote or comma (a quoted comma
        // opens a piece of its own).
        int end = i + 1;
        while (end < to && data.at(end) != '\\' && data.at(end) != '"' && data.at(end) != ',')
            ++end;
        if (codec)
            current += codec->toUnicode(data.constData() + i, end - i);
        else
            current += QString::fromLatin1(data.constData() + i, end - i);
        i = end;
    }
    if (!quoted && !endsInEscape)
        chopTrailingSpaces(current, chopLimit);
    elements.append(current);
    return elements;
}

// One key=value line: the key with its group's prefix, its unescaped
// elements and where the line starts in the file.
struct IniEntry
{
    QString key;
    QStringList elements;
    int offset = 0;
};

// Hands every key=value line of the file to visit, until visit answers
// false. Group header lines are found after a UTF-8 byte-order mark; the part
// before the first header is read from the file's first byte, the mark
// included. Groups come in the order of their names and the parts of one
// group in file order, so that of two lines that name one key (a group "a"
// with a key "b\c" and a group "a/b" with a key "c") the one visited last
// wins, as in Qt's reader.
template <typename Visit>
void visitIniEntries(const QByteArray& data, const Visit& visit)
{
    const bool utf8 = data.startsWith("\xEF\xBB\xBF");
    const QTextCodec* codec = utf8 ? QTextCodec::codecForName("UTF-8") : nullptr;
    struct Part
    {
        int from;
        int to;
    };
    QMap<QString, QVector<Part>> groups;
    QString prefix;
    int groupStart = 0;
    int position = utf8 ? 3 : 0;
    IniLine line;
    while (readIniLine(data, data.size(), &position, &line)) {
        if (data.at(line.start) != '[')
            continue;
        groups[prefix].append({groupStart, line.start});
        prefix = groupPrefix(data, line);
        groupStart = position;
    }
    groups[prefix].append({groupStart, data.size()});

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        for (const Part& part : group.value()) {
            position = part.from;
            while (readIniLine(data, part.to, &position, &line)) {
                if (line.equals < 0)
                    continue; // Qt reports such a line but reads on: so does this reader
                int keyEnd = line.equals;
                while (keyEnd > line.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
                    --keyEnd;
                IniEntry entry;
                entry.key = group.key() + unescapedKey(data, line.start, keyEnd);
                entry.elements = unescapedElements(data, line.equals + 1, line.start + line.length, codec);
                entry.offset = line.start;
                if (!visit(entry))
                    return;
            }
        }
    }
}

// The arguments of "@Rect(x y w h)" and its kin, from the '(' at open: split
// at spaces, and each ')' ends one.
QStringList splitArguments(const QString& text, int open)
{
    QStringList arguments;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            arguments.append(item);
        } else if (c == QLatin1Char(' ')) {
            arguments.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return arguments;
}

// The kinds a "@Variant(...)" value may hold, by the number the settings
// stream gives them (Qt 4.0 numbering, big-endian).
enum EncodedKind : quint32
{
    kInvalid = 0,
    kBool = 1,
    kInt = 2,
    kUInt = 3,
    kLongLong = 4,
    kULongLong = 5,
    kDouble = 6,
    kChar = 7,
    kFloat = 38 + 97, // Qt 5's float, shifted past Qt 4's kinds
};

template <typename To, typename From>
To bitsAs(From bits)
{
    static_assert(sizeof(To) == sizeof(From), "a number of the same size");
    To number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// The scalar encoded in payload, the text between "@Variant(" and the closing
// ')': a kind of four bytes and exactly the bytes of that kind. False for
// every other kind and for a payload of another length.
bool decodedScalar(const QString& payload, QVariant* value)
{
    QByteArray bytes;
    bytes.reserve(payload.size());
    for (const QChar c : payload) {
        // Each character stands for one byte: one beyond Latin-1 is none.
        if (c.unicode() > 0xff)
            return false;
        bytes.append(char(c.unicode()));
    }
    if (bytes.size() < 4)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 kind = qFromBigEndian<quint32>(b);
    int size = 0;
    switch (kind) {
    case kInvalid:
        break;
    case kBool:
        size = 1;
        break;
    case kChar:
        size = 2;
        break;
    case kInt:
    case kUInt:
    case kFloat:
        size = 4;
        break;
    case kLongLong:
    case kULongLong:
    case kDouble:
        size = 8;
        break;
    default:
        return false;
    }
    if (bytes.size() != 4 + size)
        return false;
    const uchar* p = b + 4;
    switch (kind) {
    case kInvalid:
        *value = QVariant();
        break;
    case kBool:
        *value = QVariant(p[0] != 0);
        break;
    case kChar:
        *value = QVariant(QChar(qFromBigEndian<quint16>(p)));
        break;
    case kInt:
        *value = QVariant(qFromBigEndian<qint32>(p));
        break;
    case kUInt:
        *value = QVariant(qFromBigEndian<quint32>(p));
        break;
    case kFloat:
        *value = QVariant::fromValue(bitsAs<float>(qFromBigEndian<quint32>(p)));
        break;
    case kLongLong:
        *value = QVariant(qFromBigEndian<qint64>(p));
        break;
    case kULongLong:
        *value = QVariant(qFromBigEndian<quint64>(p));
        break;
    case kDouble:
        *value = QVariant(bitsAs<double>(qFromBigEndian<quint64>(p)));
        break;
    }
    return true;
}

// The value one element of a line stands for, its encoded forms decoded;
// false for an encoded value that no settings file of Orlim holds.
bool decodedValue(const QString& text, QVariant* value)
{
    if (!text.startsWith(QLatin1Char('@'))) {
        *value = text;
        return true;
    }
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray("))) {
            *value = text.mid(11, text.size() - 12).toLatin1();
            return true;
        }
        if (text.startsWith(QLatin1String("@String("))) {
            *value = text.mid(8, text.size() - 9);
            return true;
        }
        if (text.startsWith(QLatin1String("@Variant(")))
            return decodedScalar(text.mid(9, text.size() - 10), value);
        if (text.startsWith(QLatin1String("@DateTime(")))
            return false;
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 4) {
                *value = QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
                return true;
            }
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList a = splitArguments(text, 5);
            if (a.size() == 2) {
                *value = QSize(a[0].toInt(), a[1].toInt());
                return true;
            }
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList a = splitArguments(text, 6);
            if (a.size() == 2) {
                *value = QPoint(a[0].toInt(), a[1].toInt());
                return true;
            }
        } else if (text == QLatin1String("@Invalid()")) {
            *value = QVariant();
            return true;
        }
    }
    *value = text.startsWith(QLatin1String("@@")) ? text.mid(1) : text;
    return true;
}

// The value of a line's elements: a string, a decoded value, or for several
// elements a string list ("@@" unescaped), or a list of decoded values once
// any element is encoded.
bool decodedElements(const QStringList& elements, QVariant* value)
{
    if (elements.size() == 1)
        return decodedValue(elements.first(), value);
    QStringList strings = elements;
    for (QString& element : strings) {
        if (!element.startsWith(QLatin1Char('@')))
            continue;
        if (element.startsWith(QLatin1String("@@"))) {
            element.remove(0, 1);
            continue;
        }
        QVariantList list;
        list.reserve(elements.size());
        for (const QString& each : elements) {
            QVariant decoded;
            if (!decodedValue(each, &decoded))
                return false;
            list.append(decoded);
        }
        *value = list;
        return true;
    }
    *value = strings;
    return true;
}

bool isHexDigit(uint c)
{
    return c < 0x80 && hexDigit(char(c)) >= 0;
}

// A key or group name as the INI syntax escapes it: a '/' as a backslash,
// letters, digits, '_', '-' and '.' as they are, other characters as "%XX"
// or "%UXXXX".
void appendEscapedKey(const QString& key, QByteArray* out)
{
    static const char digits[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        const uint c = qc.unicode();
        if (c == '/') {
            *out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == '.') {
            *out += char(c);
        } else if (c <= 0xff) {
            *out += '%';
            *out += digits[c >> 4];
            *out += digits[c & 0xf];
        } else {
            *out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                *out += digits[(c >> shift) & 0xf];
        }
    }
}

// A value's text as the INI syntax escapes it, in ASCII: the C escapes,
// other control characters and everything from 0x7f as \x hex escapes (and a
// hex digit after such an escape or a \0 escaped too, so that it does not
// lengthen it), quotes around a text with ';', ',' or '=' or that would
// begin or end with a space.
void appendEscapedText(const QString& text, QByteArray* out)
{
    const int start = out->size();
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (const QChar qc : text) {
        const uint c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfHexDigit && isHexDigit(c)) {
            *out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        static const char letters[] = "\aa\bb\ff\nn\rr\tt\vv";
        const char* escape = (c != 0 && c < 0x20) ? std::strchr(letters, char(c)) : nullptr;
        if (c == 0) {
            *out += "\\0";
            escapeNextIfHexDigit = true;
        } else if (escape && (escape - letters) % 2 == 0) {
            *out += '\\';
            *out += escape[1];
        } else if (c == '"' || c == '\\') {
            *out += '\\';
            *out += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            *out += "\\x" + QByteArray::number(c, 16);
            escapeNextIfHexDigit = true;
        } else {
            *out += char(c);
        }
    }
    if (needsQuotes || (start < out->size() && (out->at(start) == ' ' || out->back() == ' '))) {
        out->insert(start, '"');
        *out += '"';
    }
}

QString encodedScalar(EncodedKind kind, const void* bigEndianBytes, int size)
{
    uchar bytes[12];
    qToBigEndian<quint32>(kind, bytes);
    std::memcpy(bytes + 4, bigEndianBytes, size_t(size));
    return QStringLiteral("@Variant(") + QString::fromLatin1(reinterpret_cast<const char*>(bytes), 4 + size)
           + QLatin1Char(')');
}

// The text of one value in the forms the reader decodes; false for a kind
// it would refuse.
bool valueText(const QVariant& value, QString* text)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        *text = QStringLiteral("@Invalid()");
        return true;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        *text = QStringLiteral("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
        return true;
    }
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
        *text = value.toString();
        if (text->contains(QChar::Null))
            *text = QStringLiteral("@String(") + *text + QLatin1Char(')');
        else if (text->startsWith(QLatin1Char('@')))
            text->prepend(QLatin1Char('@'));
        return true;
    case QMetaType::Float: {
        const quint32 bigEndian = qToBigEndian(bitsAs<quint32>(value.value<float>()));
        *text = encodedScalar(kFloat, &bigEndian, 4);
        return true;
    }
    case QMetaType::QChar: {
        const quint16 unit = qToBigEndian<quint16>(value.toChar().unicode());
        *text = encodedScalar(kChar, &unit, 2);
        return true;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        *text = QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return true;
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        *text = QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
        return true;
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        *text = QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
        return true;
    }
    default:
        return false;
    }
}

// One value of a line: a list (a string list, or a list of other than one
// value: one reads back as its element) or a single value.
bool appendValue(const QVariant& value, QByteArray* out)
{
    const bool isList = value.userType() == QMetaType::QStringList
                        || (value.userType() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!isList) {
        QString text;
        if (!valueText(value, &text))
            return false;
        appendEscapedText(text, out);
        return true;
    }
    const QVariantList list = value.toList();
    if (list.isEmpty()) {
        *out += "@Invalid()";
        return true;
    }
    for (int i = 0; i < list.size(); ++i) {
        QString text;
        if (!valueText(list.at(i), &text))
            return false;
        if (i > 0)
            *out += ", ";
        appendEscapedText(text, out);
    }
    return true;
}

bool readDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    return readSettingsDevice(device, &map, nullptr);
}

bool writeDevice(QIODevice& device, const QSettings::SettingsMap& map)
{
    QByteArray text;
    QString reason;
    if (!writeSettingsText(map, &text, &reason)) {
        qWarning().noquote() << QStringLiteral("Settings not written: %1.").arg(reason);
        return false;
    }
    return device.write(text) == text.size();
}

} // namespace

bool readSettingsText(const QByteArray& data, QSettings::SettingsMap* values, QString* reason)
{
    QSettings::SettingsMap read;
    int refusedAt = -1;
    visitIniEntries(data, [&](const IniEntry& entry) {
        QVariant value;
        if (!decodedElements(entry.elements, &value)) {
            refusedAt = entry.offset;
            return false;
        }
        read.insert(entry.key, value);
        return true;
    });
    if (refusedAt >= 0) {
        if (reason)
            *reason = QStringLiteral("line %1 holds an encoded value that settings never hold")
                          .arg(lineNumberAt(data, refusedAt));
        return false;
    }
    values->swap(read);
    return true;
}

bool writeSettingsText(const QSettings::SettingsMap& values, QByteArray* text, QString* reason)
{
    // A key's group is its part up to the first '/'. Keys without one go
    // under [General], which comes first.
    QMap<QString, QVector<QSettings::SettingsMap::const_iterator>> groups;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        groups[it.key().left(it.key().indexOf(QLatin1Char('/')) + 1)].append(it);
    QByteArray out;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString name = group.key().chopped(group.key().isEmpty() ? 0 : 1);
        if (!out.isEmpty())
            out += '\n';
        QByteArray header;
        appendEscapedKey(name, &header);
        if (header.isEmpty())
            out += "[General]\n";
        else if (isWordIgnoringCase(header, "general"))
            out += "[%" + header + "]\n";
        else
            out += '[' + header + "]\n";
        for (const auto& entry : group.value()) {
            appendEscapedKey(entry.key().mid(group.key().size()), &out);
            out += '=';
            if (!appendValue(entry.value(), &out)) {
                if (reason)
                    *reason = QStringLiteral("the value of \"%1\" is of a kind settings never hold (%2)")
                                  .arg(entry.key(), QString::fromLatin1(entry.value().typeName()));
                return false;
            }
            out += '\n';
        }
    }
    text->swap(out);
    return true;
}

bool readSettingsDevice(QIODevice& device, QSettings::SettingsMap* values, QString* reason)
{
    // Reads what the device says it holds and one byte more, to see its end.
    // A device that holds more (a file that grew, or one whose size is not
    // known) is read on in chunks that grow with what was read, so that the
    // buffer stays near the size of the contents and no read asks for more
    // than the limit and one byte.
    constexpr qint64 kSmallestRead = 4096;
    const qint64 announced = device.isSequential() ? 0 : qMax<qint64>(device.size() - device.pos(), 0);
    qint64 wanted = qBound(kSmallestRead, announced + 1, kMaxSettingsFileBytes + 1);
    QByteArray data;
    for (;;) {
        const int held = data.size();
        wanted = qMin(wanted, kMaxSettingsFileBytes + 1 - held);
        data.resize(int(held + wanted));
        const qint64 got = device.read(data.data() + held, wanted);
        data.resize(int(held + qMax<qint64>(got, 0)));
        if (got < 0) {
            if (reason)
                *reason = device.errorString();
            return false;
        }
        if (got == 0 || data.size() > kMaxSettingsFileBytes)
            break;
        // A short read most likely met the end: one small read confirms it.
        wanted = got < wanted ? kSmallestRead : qMax<qint64>(kSmallestRead, data.size());
    }
    if (data.size() > kMaxSettingsFileBytes) {
        if (reason)
            *reason = QStringLiteral("larger than %1 MB").arg(kMaxSettingsFileBytes >> 20);
        return false;
    }
    return readSettingsText(data, values, reason);
}

bool readSettingsFile(const QString& path, QSettings::SettingsMap* values, QString* reason)
{
    if (!QFileInfo::exists(path)) {
        values->clear();
        return true;
    }
    QFile file(path);
    QString openReason;
    if (!openRegularFile(file, QIODevice::ReadOnly, &openReason)) {
        if (reason)
            *reason = openReason;
        return false;
    }
    return readSettingsDevice(file, values, reason);
}

QSettings::Format settingsIniFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readDevice, writeDevice, Qt::CaseSensitive);
    return format;
}

QSettings::Format settingsConfFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readDevice, writeDevice, Qt::CaseSensitive);
    return format;
}
