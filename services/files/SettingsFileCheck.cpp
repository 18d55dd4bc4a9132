#include "services/files/SettingsFileCheck.h"

#include "services/files/RegularFile.h"

#include <QFileInfo>
#include <QVector>

#include <cstring>

namespace {

// One line of the file as Qt's INI reader cuts it: where it starts, how long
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

// Line numbers (from 1) of offsets taken in ascending order, none inside a
// line end: LF, CR, CR LF and LF CR each end one line.
class LineCounter
{
public:
    explicit LineCounter(const QByteArray& data) : m_data(data) {}

    int lineAt(int offset)
    {
        for (; m_offset < offset; ++m_offset) {
            const char c = m_data.at(m_offset);
            if (c != '\n' && c != '\r')
                continue;
            ++m_number;
            const int next = m_offset + 1;
            if (next < offset && (m_data.at(next) == '\n' || m_data.at(next) == '\r') && m_data.at(next) != c)
                ++m_offset;
        }
        return m_number;
    }

private:
    const QByteArray& m_data;
    int m_offset = 0;
    int m_number = 1;
};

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
    if (qstricmp(name.constData(), "general") == 0)
        return QString();
    if (qstricmp(name.constData(), "%general") == 0)
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    return unescapedKey(name, 0, name.size()) + QLatin1Char('/');
}

void chopTrailingSpaces(QString& text, int limit)
{
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

// The value text [from, to) as Qt's INI reader unescapes it: the elements of
// a list split at commas outside quotes (one element when there is none),
// quotes removed, the C escapes, \x hex and octal escapes of any length (kept
// to 16 bits) and escaped line ends resolved, other escaped characters
// dropped, leading spaces and unquoted trailing spaces removed (up to the
// last escape; none when the text ends inside an escape).
QStringList unescapedElements(const QByteArray& data, int from, int to)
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
        // Qt reads bytes beyond ASCII as Latin-1 or through a codec, which
        // may turn them into other characters: taken as unknown here, so that
        // no reading of them can pass for a safe kind.
        current += uchar(c) < 0x80 ? QChar(QLatin1Char(c)) : QChar(QChar::ReplacementCharacter);
        ++i;
    }
    if (!quoted && !endsInEscape)
        chopTrailingSpaces(current, chopLimit);
    elements.append(current);
    return elements;
}

// Hands every key=value line of data[from, to), one group's part of the
// file, to visit with the group's prefix, until visit answers false; groups
// come in file order.
template <typename Visit>
bool visitIniGroup(const QByteArray& data, int from, int to, const QString& prefix, LineCounter* lines,
                   const Visit& visit)
{
    int position = from;
    IniLine line;
    while (readIniLine(data, to, &position, &line)) {
        if (line.equals < 0)
            continue;
        int keyEnd = line.equals;
        while (keyEnd > line.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        SettingsTextEntry entry;
        entry.key = prefix + unescapedKey(data, line.start, keyEnd);
        entry.elements = unescapedElements(data, line.equals + 1, line.start + line.length);
        entry.line = lines->lineAt(line.start);
        if (!visit(entry))
            return false;
    }
    return true;
}

// Hands every key=value line of the file to visit in file order, until visit
// answers false. Group header lines are found after a UTF-8 byte-order mark;
// the part before the first header is read from the file's first byte, the
// mark included, as Qt does.
template <typename Visit>
void visitIniEntries(const QByteArray& data, const Visit& visit)
{
    LineCounter lines(data);
    QString prefix;
    int groupStart = 0;
    int position = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    IniLine line;
    while (readIniLine(data, data.size(), &position, &line)) {
        if (data.at(line.start) != '[')
            continue;
        if (!visitIniGroup(data, groupStart, line.start, prefix, &lines, visit))
            return;
        prefix = groupPrefix(data, line);
        groupStart = position;
    }
    visitIniGroup(data, groupStart, data.size(), prefix, &lines, visit);
}

// The kinds a variant in a settings file may hold, by the number Qt's
// settings stream (Qt 4.0 numbering) gives them: each is read with a fixed
// number of bytes and no allocation.
bool isFixedSizeScalarKind(quint32 kind)
{
    switch (kind) {
    case 0:   // invalid
    case 1:   // bool
    case 2:   // int
    case 3:   // unsigned int
    case 4:   // long long
    case 5:   // unsigned long long
    case 6:   // double
    case 7:   // character
    case 135: // float (38 in Qt 5, written as 38 + 97)
        return true;
    default:
        return false;
    }
}

// Whether the element holds an encoded value that Qt would decode into
// anything but a fixed-size scalar. Every occurrence of a marker counts, not
// only a leading one.
bool holdsUnsafeEncodedValue(const QString& element)
{
    static const QString variant = QStringLiteral("@Variant(");
    if (element.contains(QLatin1String("@DateTime("), Qt::CaseSensitive))
        return true;
    for (int at = element.indexOf(variant); at >= 0; at = element.indexOf(variant, at + 1)) {
        const int payload = at + variant.size();
        if (payload + 4 > element.size())
            continue; // too short to be read: Qt gives an invalid value
        quint32 kind = 0;
        for (int k = 0; k < 4; ++k) {
            // Qt turns the text back into bytes as Latin-1 ('?' for others).
            const ushort unit = element.at(payload + k).unicode();
            kind = (kind << 8) | (unit > 0xff ? quint32('?') : quint32(unit));
            if (unit == QChar::ReplacementCharacter)
                return true;
        }
        if (!isFixedSizeScalarKind(kind))
            return true;
    }
    return false;
}

} // namespace

QVector<SettingsTextEntry> readSettingsText(const QByteArray& data)
{
    QVector<SettingsTextEntry> entries;
    visitIniEntries(data, [&](const SettingsTextEntry& entry) {
        entries.append(entry);
        return true;
    });
    return entries;
}

bool settingsTextIsSafe(const QByteArray& data, QString* reason)
{
    // Line by line, keeping nothing: a large file must not cost memory.
    int unsafeLine = 0;
    visitIniEntries(data, [&](const SettingsTextEntry& entry) {
        for (const QString& element : entry.elements) {
            if (holdsUnsafeEncodedValue(element)) {
                unsafeLine = entry.line;
                return false;
            }
        }
        return true;
    });
    if (unsafeLine > 0 && reason)
        *reason = QStringLiteral("line %1 holds an encoded value that settings never hold").arg(unsafeLine);
    return unsafeLine == 0;
}

bool settingsFileIsSafe(const QString& path, QString* reason)
{
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    QString openReason;
    if (!openRegularFile(file, QIODevice::ReadOnly, &openReason)) {
        if (reason)
            *reason = openReason;
        return false;
    }
    if (file.size() > kMaxSettingsFileBytes) {
        if (reason)
            *reason = QStringLiteral("larger than %1 MB").arg(kMaxSettingsFileBytes >> 20);
        return false;
    }
    const QByteArray data = file.read(kMaxSettingsFileBytes + 1);
    if (data.size() > kMaxSettingsFileBytes) {
        if (reason)
            *reason = QStringLiteral("larger than %1 MB").arg(kMaxSettingsFileBytes >> 20);
        return false;
    }
    return settingsTextIsSafe(data, reason);
}
