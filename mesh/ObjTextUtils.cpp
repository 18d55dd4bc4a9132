#include "mesh/ObjTextUtils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxExponent = 511;
constexpr int kMaxDigits = 18;
const double kPowersOf10[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};

// atoi with the result kept inside int: an index too large for int is as
// wrong as any other and must not overflow when made 0-based.
int parseIndexPart(const char* text)
{
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN + 1)
        return INT_MIN + 1;
    return int(v);
}

} // namespace

namespace ObjFileImportParallel {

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
                ++exponent;
            }
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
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
    for (int bit = 0; magnitude != 0; magnitude >>= 1, ++bit) {
        if (magnitude & 1)
            scale *= kPowersOf10[bit];
    }
    value = exponent < 0 ? value / scale : value * scale;
    const float result = float(value);
    return negative ? -result : result;
}

} // namespace ObjFileImportParallel

void splitObjLine(std::string& line, std::vector<char*>& tokens)
{
    tokens.clear();
    char* p = &line[0];
    char* const end = p + line.size();
    while (p < end) {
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
            if (!firstSlash)
                firstSlash = c;
            lastSlash = c;
        }
    }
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
    size_t length = strnlen(buffer, size_t(bufferSize));
    const char* separator = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] == '.' || buffer[i] == ',')
            separator = buffer + i;
    }
    if (!separator)
        return;
    while (length > 0 && buffer[length - 1] == '0')
        buffer[--length] = '\0';
    if (length > 0 && (buffer[length - 1] == '.' || buffer[length - 1] == ',')) {
        buffer[--length] = '\0';
        return;
    }
    buffer[separator - buffer] = '.';
}
