/*
 * Turns the bytes of one OBJ line into entries of the mesh lists, and formats numbers for writing.
 * A reader passes each line to ObjLineParser::parse, which copies it, cuts the copy into tokens
 * and dispatches on the first one; the number, corner and name helpers then work on those tokens
 * in place. The parser carries state from line to line: the group and material in force, and
 * whether faces are textured. Lines therefore have to arrive in file order, and a refused line is
 * reported as an ObjLineError that the reader words and numbers. Wide text has to go through
 * decodeObjWideText before it is cut into lines.
 */
#include "mesh/ObjTextUtils.h"

#include <QTextCodec>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

namespace {

// The sum of the nine binary weights 1 to 256, so a clamped exponent never indexes past the end of
// kPowersOf10. Change the two together.
constexpr int kMaxExponent = 511;
// Eighteen decimal digits stay below 10^18 and so fit a long long; the mantissa needs no overflow
// check.
constexpr int kMaxDigits = 18;
// Entry i is 10 to the power 2^i, one for each bit of the exponent.
const double kPowersOf10[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};

// atoi with the result kept inside int: an index too large for int is as
// wrong as any other and must not overflow when made 0-based.
int parseIndexPart(const char* text)
{
    // strtoll saturates on overflow and gives 0 without digits, so an empty part such as the
    // middle of "7//5" reads as 0.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    // One above INT_MIN, because the caller still subtracts 1.
    if (v < INT_MIN + 1)
        return INT_MIN + 1;
    return int(v);
}

// Decoded as UTF-8 where the bytes are valid UTF-8, otherwise as Latin-1:
// replacing invalid bytes with U+FFFD would merge names that differ in them.
QString objName(const char* text)
{
    const QByteArray bytes = QByteArray::fromRawData(text, int(std::strlen(text)));
    const QString utf8 = QString::fromUtf8(bytes);
    // The round trip is the validity test: an invalid byte decodes to U+FFFD, which encodes back
    // to three other bytes, so the comparison fails and Latin-1 is used.
    return utf8.toUtf8() == bytes ? utf8 : QString::fromLatin1(bytes);
}

// A coordinate written "nan" or "inf" reads as 0 in the number parser (no
// digits), one beyond the float range as infinity; both are refused.
bool isFiniteCoordinate(const char* text, float value)
{
    if (!std::isfinite(value))
        return false;
    // Skips the same white space and sign as parseObjFloat, so that "-inf" is recognised too.
    // Comparing three letters also covers "infinity".
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '-' || *text == '+')
        ++text;
    return strncasecmp(text, "nan", 3) != 0 && strncasecmp(text, "inf", 3) != 0;
}

} // namespace

namespace ObjFileImportParallel {

// Collects the digits as an integer mantissa, counts the decimal shift in exponent, and scales
// once at the end. For "-12.50e1" the mantissa is 1250 and the shift -2; the written exponent
// makes it -1, and 1250 / 10 gives -125 with the sign.
float parseObjFloat(const char* p)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }

    // Leading zeros do not use up the digit budget, so that a small number
    // written in plain decimals keeps its digits.
    bool anyDigit = false;
    bool significant = false;
    bool seenPoint = false;
    int used = 0;
    long long mantissa = 0;
    long exponent = 0;
    for (;; ++p) {
        const char c = *p;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            anyDigit = true;
            if (!significant && c == '0') {
                // A leading zero after the point still moves the decimal place: "0.00012" gives
                // mantissa 12 and exponent -5.
                if (seenPoint)
                    --exponent;
                continue;
            }
            significant = true;
            if (used < kMaxDigits) {
                mantissa = 10 * mantissa + (c - '0');
                ++used;
                if (seenPoint)
                    --exponent;
            } else if (!seenPoint) {
                // A digit beyond the budget is dropped, but before the point it still counts as a
                // factor of ten: a 20-digit integer keeps 18 digits and gets exponent 2. After the
                // point it changes nothing.
                ++exponent;
            }
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            // A second point ends the number as well, so "1.2.3" reads as 1.2.
            break;
        }
    }
    // Zero stays zero whatever its exponent: 0e400 must not become 0 x inf.
    if (!anyDigit || mantissa == 0)
        return negative ? -0.0f : 0.0f;
    // The last nine digits and the ones before them, as two exact integers.
    double value = 1.0e9 * double(mantissa / 1000000000) + double(mantissa % 1000000000);

    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+') {
            negativeExponent = *p == '-';
            ++p;
        }
        long written = 0;
        // Saturate: a long run of exponent digits must not overflow.
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            // The value stops growing once it reaches 100000, so it never exceeds 999999, which is
            // still far beyond the clamp below.
            if (written < 100000)
                written = 10 * written + (*p - '0');
        }
        exponent += negativeExponent ? -written : written;
    }

    long magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude > kMaxExponent) {
        magnitude = kMaxExponent;
        errno = ERANGE;
    }
    double scale = 1.0;
    // Multiplies the powers for the set bits: 13 is 8 + 4 + 1, so the scale is 1e8 * 1e4 * 1e1.
    // Above 308 the scale becomes infinity, which yields 0 or infinity below; the mantissa is not
    // zero here, so no NaN arises.
    for (int bit = 0; magnitude != 0; magnitude >>= 1, ++bit) {
        if (magnitude & 1)
            scale *= kPowersOf10[bit];
    }
    // Negative exponents divide because small powers of ten are exact doubles while their
    // reciprocals are not.
    value = exponent < 0 ? value / scale : value * scale;
    const float result = float(value);
    return negative ? -result : result;
}

} // namespace ObjFileImportParallel

void splitObjLine(std::string& line, std::vector<char*>& tokens)
{
    tokens.clear();
    // Valid for an empty line too: it then points at the string's terminator and the loop does not
    // run.
    char* p = &line[0];
    char* const end = p + line.size();
    while (p < end) {
        // Overwriting the spaces is what terminates the token before them; the last token may rely
        // on the string's own terminator. The pointers hold only until the line is changed.
        while (p < end && *p == ' ')
            *p++ = '\0';
        if (p == end)
            break;
        tokens.push_back(p);
        while (p < end && *p != ' ')
            ++p;
    }
}

void parseObjFaceVertex(char* token, int& vertexIndex, int& texCoordIndex, int& normalIndex)
{
    char* firstSlash = nullptr;
    char* lastSlash = nullptr;
    for (char* c = token; *c; ++c) {
        if (*c == '/') {
            *c = '\0';
            // The two pointers tell the forms apart: "7/2" leaves them equal, so there is no
            // normal, while "7//5" and "7/2/5" make them differ.
            if (!firstSlash)
                firstSlash = c;
            lastSlash = c;
        }
    }
    // "7/2/5" gives 6, 1 and 4. A written -1 becomes -2, which keeps it distinct from the -1 of an
    // absent part; with four vertices the reader later adds 5 and gets 3, the last one.
    vertexIndex = parseIndexPart(token) - 1;
    texCoordIndex = firstSlash ? parseIndexPart(firstSlash + 1) - 1 : -1;
    normalIndex = lastSlash != firstSlash ? parseIndexPart(lastSlash + 1) - 1 : -1;
}

void formatObjNumber(double value, int decimals, int bufferSize, char* buffer)
{
    if (bufferSize <= 0)
        return;
    const int written = std::snprintf(buffer, size_t(bufferSize), "%.*f", decimals, value);
    if (written < 0) {
        buffer[0] = '\0';
        return;
    }
    // Measured in the buffer, since snprintf returns the untruncated length, which can exceed
    // bufferSize.
    size_t length = strnlen(buffer, size_t(bufferSize));
    const char* separator = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] == '.' || buffer[i] == ',')
            separator = buffer + i;
    }
    // Without a separator the zeros are part of the integer: "100" must not become "1".
    if (!separator)
        return;
    // The loop cannot pass the separator: "2.500" ends as "2.5", and "100.000" as "100.", whose
    // point is removed next.
    while (length > 0 && buffer[length - 1] == '0')
        buffer[--length] = '\0';
    if (length > 0 && (buffer[length - 1] == '.' || buffer[length - 1] == ',')) {
        buffer[--length] = '\0';
        return;
    }
    buffer[separator - buffer] = '.';
}

QString objLineErrorText(ObjLineError error)
{
    switch (error) {
    case ObjLineError::None:
        break;
    case ObjLineError::VertexCoordinate:
        return QStringLiteral("Wrong vertex coordinate");
    case ObjLineError::NonFiniteVertexCoordinate:
        return QStringLiteral("Vertex coordinate is not a finite number");
    case ObjLineError::TextureCoordinate:
        return QStringLiteral("Wrong texture coordinate");
    case ObjLineError::NonFiniteTextureCoordinate:
        return QStringLiteral("Texture coordinate is not a finite number");
    case ObjLineError::Face:
        return QStringLiteral("Wrong face");
    case ObjLineError::VertexIndex:
        return QStringLiteral("Wrong vertex index");
    case ObjLineError::MixedTextureCorners:
        // The comma is deliberate: the sequential reader appends " in line " and the number.
        return QStringLiteral("Texture coordinates are given for some face corners only,");
    case ObjLineError::MaterialName:
        return QStringLiteral("Wrong material specification");
    case ObjLineError::MaterialLibraryName:
        return QStringLiteral("Wrong material library specification");
    }
    return QString();
}

void ObjLineParser::NamedSelection::select(const QString& name, QVector<QString>& names)
{
    // Repeating the name in force skips the hash lookup.
    if (name == currentName)
        return;
    currentName = name;
    const auto found = indexOf.constFind(name);
    if (found != indexOf.constEnd()) {
        current = found.value();
        return;
    }
    // The index is the name's position in the list, and the hash remembers it, so the sequence a,
    // b, a selects 0, 1, 0 and stores two names.
    names.append(name);
    current = names.size() - 1;
    indexOf.insert(name, current);
}

// Copies the pointers, not the lists, which must outlive the parser.
ObjLineParser::ObjLineParser(const ObjMeshLists& lists, int reserve) : m_lists(lists), m_reserve(reserve) {}

ObjLineError ObjLineParser::parse(const char* begin, const char* end)
{
    using ObjFileImportParallel::parseObjFloat;
    if (end > begin && begin[0] == '\r')
        ++begin;
    if (end > begin && end[-1] == '\r')
        --end;
    if (const void* nul = std::memchr(begin, '\0', size_t(end - begin)))
        end = static_cast<const char*>(nul);
    // The tokenizer writes into its line, so it gets a copy and the reader's buffer stays intact.
    // The member strings and tokens are reused from line to line.
    m_line.assign(begin, size_t(end - begin));
    splitObjLine(m_line, m_tokens);
    const int count = int(m_tokens.size());
    if (count == 0)
        return ObjLineError::None;
    const char* keyword = m_tokens[0];

    if (std::strcmp(keyword, "v") == 0) {
        // The count includes the keyword. Tokens after the third coordinate are ignored.
        if (count < 4)
            return ObjLineError::VertexCoordinate;
        // Gathered locally first, so a refused line appends no partial vertex.
        float xyz[3];
        for (int i = 0; i < 3; ++i) {
            xyz[i] = parseObjFloat(m_tokens[1 + i]);
            if (!isFiniteCoordinate(m_tokens[1 + i], xyz[i]))
                return ObjLineError::NonFiniteVertexCoordinate;
        }
        if (m_reserve > 0 && m_lists.vertices->isEmpty())
            m_lists.vertices->reserve(m_reserve);
        m_lists.vertices->append(QVector3D(xyz[0], xyz[1], xyz[2]));
    } else if (std::strcmp(keyword, "vt") == 0) {
        if (count < 3)
            return ObjLineError::TextureCoordinate;
        float uv[2];
        for (int i = 0; i < 2; ++i) {
            uv[i] = parseObjFloat(m_tokens[1 + i]);
            if (!isFiniteCoordinate(m_tokens[1 + i], uv[i]))
                return ObjLineError::NonFiniteTextureCoordinate;
        }
        if (m_reserve > 0 && m_lists.texCoords->isEmpty())
            m_lists.texCoords->reserve(m_reserve);
        m_lists.texCoords->append(QVector2D(uv[0], uv[1]));
    } else if (std::strcmp(keyword, "f") == 0) {
        return parseFace();
    } else if (std::strcmp(keyword, "g") == 0) {
        // A bare "g" keeps the group in force, and names after the first are ignored.
        if (count >= 2)
            m_polygroup.select(objName(m_tokens[1]), *m_lists.polygroupNames);
    } else if (std::strcmp(keyword, "usemtl") == 0) {
        if (count < 2)
            return ObjLineError::MaterialName;
        m_material.select(objName(m_tokens[1]), *m_lists.materialNames);
    } else if (std::strcmp(keyword, "mtllib") == 0) {
        if (count < 2)
            return ObjLineError::MaterialLibraryName;
        // Joins the tokens again so that a file name may contain spaces; a run of spaces comes
        // back as one.
        for (int t = 1; t < count; ++t) {
            if (t > 1)
                *m_lists.materialLibrary += QLatin1Char(' ');
            *m_lists.materialLibrary += objName(m_tokens[t]);
        }
    }
    return ObjLineError::None;
}

ObjLineError ObjLineParser::parseFace()
{
    const int count = int(m_tokens.size());
    if (count < 4)
        return ObjLineError::Face;
    QVector<int>& corners = *m_lists.polygonVertexIndices;
    m_lists.polygonSizes->append(count - 1);
    // Taken before the corners are appended: a quad followed by a triangle gives starts 0 and 4.
    // Size and start are already stored if a corner is refused below, so the caller must stop at
    // the error.
    m_lists.polygonStarts->append(corners.size());
    int texturedCorners = 0;
    for (int t = 1; t < count; ++t) {
        int vertex, texCoord, normal;
        parseObjFaceVertex(m_tokens[t], vertex, texCoord, normal);
        if (vertex == -1)
            return ObjLineError::VertexIndex;
        corners.append(vertex);
        if (texCoord != -1) {
            m_lists.polygonTexCoordIndices->append(texCoord);
            ++texturedCorners;
        }
    }
    // Both corner arrays share the polygon starts: texture indices for every
    // corner of every face, or for none.
    const int textured = texturedCorners > 0 ? 1 : 0;
    // The first test catches "f 1/1 2/2 3", with two of three corners textured; the second catches
    // a face that differs from the earlier ones.
    if ((textured && texturedCorners != count - 1) || (m_facesTextured != -1 && textured != m_facesTextured))
        return ObjLineError::MixedTextureCorners;
    m_facesTextured = textured;
    // One entry per accepted face, -1 while no group or material has been selected.
    m_lists.polygroupIndices->append(m_polygroup.current);
    m_lists.materialIndices->append(m_material.current);
    return ObjLineError::None;
}

void skipUtf8ByteOrderMark(const char*& begin, const char* end)
{
    // Left in place, the mark would become part of the first token, and a leading "v" would not be
    // recognised.
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
}

ObjWideText decodeObjWideText(const char* data, qint64 size, QByteArray& utf8)
{
    // Four bytes hold the longest mark, so readObjFile can first probe with a peeked head and call
    // again with the whole file.
    const QByteArray head = QByteArray::fromRawData(data, int(std::min<qint64>(size, 4)));
    QTextCodec* const codec = QTextCodec::codecForUtfText(head, nullptr);
    if (!codec || codec->mibEnum() == 106) { // none, or UTF-8
        // An ASCII character in UTF-16 or UTF-32 has a NUL as its first or second byte: "v" is 76
        // 00 or 00 76 in UTF-16.
        const bool unmarked = size >= 2 && (data[0] == '\0' || data[1] == '\0');
        return unmarked ? ObjWideText::Unmarked : ObjWideText::None;
    }
    // A QString holds at most INT_MAX units, and every byte pair may give one.
    if (size > qint64(INT_MAX) / 2)
        return ObjWideText::TooLarge;
    utf8 = codec->toUnicode(data, int(size)).toUtf8();
    return ObjWideText::Decoded;
}
