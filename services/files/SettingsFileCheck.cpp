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

// Reads the line from *position on and moves *position past it; false at the
// end of the data. A line ends at a line break outside quotes, and before a
// ';' outside quotes that does not open it; a backslash makes the next
// character (and a following \n\r or \r\n pair) part of the line; a line that
// opens with ';' is a comment up to the next '\n'.
bool readIniLine(const QByteArray& data, int* position, IniLine* line)
{
    const int size = data.size();
    int start = *position;
    while (start < size && isLineSpace(data.at(start)))
        ++start;
    int equals = -1;
    bool inQuotes = false;
    int i = start;
    while (i < size) {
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
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n')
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
// to 16 bits) and escaped line breaks resolved, other escaped characters
// dropped, leading spaces and unquoted trailing spaces removed.
QVector<QString> unescapedElements(const QByteArray& data, int from, int to)
{
    QVector<QString> elements;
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
    while (i < to) {
        const char c = data.at(i);
        if (c == '\\') {
            ++i;
            if (i >= to)
                break;
            const char e = data.at(i++);
            // The C escapes: the letter and what it stands for.
            static const char simple[] = "a\ab\bf\fn\nr\rt\tv\v\"\"?\?''\\\\";
            const char* letter = e ? std::strchr(simple, e) : nullptr;
            if (letter && (letter - simple) % 2 == 0) {
                current += QLatin1Char(letter[1]);
                continue;
            }
            if (e == 'x') {
                if (i < to && hexDigit(data.at(i)) >= 0) {
                    uint value = 0;
                    while (i < to && hexDigit(data.at(i)) >= 0)
                        value = (value << 4) + uint(hexDigit(data.at(i++)));
                    current += QChar(ushort(value));
                }
            } else if (e >= '0' && e <= '7') {
                uint value = uint(e - '0');
                while (i < to && data.at(i) >= '0' && data.at(i) <= '7')
                    value = (value << 3) + uint(data.at(i++) - '0');
                current += QChar(ushort(value));
            } else if (e == '\n' || e == '\r') {
                if (i < to && (data.at(i) == '\n' || data.at(i) == '\r') && data.at(i) != e)
                    ++i;
            }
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
    if (!quoted)
        chopTrailingSpaces(current, chopLimit);
    elements.append(current);
    return elements;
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

bool settingsTextIsSafe(const QByteArray& data, QString* reason)
{
    int position = 0;
    IniLine line;
    while (readIniLine(data, &position, &line)) {
        if (data.at(line.start) == '[' || line.equals < 0)
            continue;
        const QVector<QString> elements = unescapedElements(data, line.equals + 1, line.start + line.length);
        for (const QString& element : elements) {
            if (holdsUnsafeEncodedValue(element)) {
                if (reason) {
                    const int number = data.left(line.start).count('\n') + 1;
                    *reason = QStringLiteral("line %1 holds an encoded value that settings never hold").arg(number);
                }
                return false;
            }
        }
    }
    return true;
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
