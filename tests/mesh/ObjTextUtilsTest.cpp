/*
 * Checks the text helpers for OBJ lines one at a time: number parsing, line splitting, face corner
 * parsing and number formatting. Most expected values are worked out by hand, and only the first
 * test measures the parser against strtof. Two pieces of process-wide state matter here: errno,
 * cleared before each range check, and the numeric locale, which the last test changes and must
 * put back.
 */
#include "mesh/ObjTextUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using ObjFileImportParallel::parseObjFloat;

TEST(ObjTextUtilsTest, ParseFloatAgreesWithStrtof)
{
    // The C library is the reference; the parser may differ by rounding only.
    for (const char* text : {"0", "1", "-1", "0.1", "3.14159265358979", "1e3", "-.5", "+2.5", "6.02214076e23", "1.5E-7",
                             "123456789012", "0.000123456", "99999.99", "1e-30", "-4.2e+10"}) {
        const float expected = std::strtof(text, nullptr);
        const float actual = parseObjFloat(text);
        // The tolerance is relative: near 1000 it allows 0.0002, where neighbouring floats lie
        // about 0.00006 apart. For "0" it is zero, so the match must be exact.
        EXPECT_NEAR(actual, expected, std::fabs(expected) * 2e-7f) << text;
    }
}

TEST(ObjTextUtilsTest, ParseFloatEdgeCases)
{
    EXPECT_EQ(parseObjFloat("1e3"), 1000.0f);
    EXPECT_EQ(parseObjFloat("-.5"), -0.5f);
    EXPECT_EQ(parseObjFloat("  \t7.25xyz"), 7.25f) << "leading space skipped, trailing text ignored";
    EXPECT_EQ(parseObjFloat("1.2.3"), 1.2f) << "a second point stops the number";
    EXPECT_EQ(parseObjFloat("abc"), 0.0f);
    // A lone minus gives negative zero. It compares equal to 0, so only signbit can tell them
    // apart.
    EXPECT_TRUE(std::signbit(parseObjFloat("-")));
    // More than 18 digits: the rest is dropped but the magnitude kept.
    EXPECT_NEAR(parseObjFloat("1234567890123456789012345"), 1.2345678901234568e24f, 1e18f);
    EXPECT_NEAR(parseObjFloat("0.0000000000000000000000012345678901234567890"), 1.2345678901e-24f, 1e-30f)
        << "leading zeros do not use up the digits";
    // More than 18 zeros stand before the 1, so counting them as digits would lose the 1.5.
    EXPECT_EQ(parseObjFloat("000000000000000000000000001.5"), 1.5f);

    // Zero is zero whatever its exponent (0 times 10^400 in double is NaN).
    EXPECT_EQ(parseObjFloat("0e400"), 0.0f);
    EXPECT_TRUE(std::signbit(parseObjFloat("-0.000e511")));
    // Successful library calls do not reset errno, so an old ERANGE could make the check below
    // pass wrongly.
    errno = 0;
    EXPECT_TRUE(std::isinf(parseObjFloat("1e600")));
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    // Too small a value gives zero, yet still sets ERANGE like one that is too large.
    EXPECT_EQ(parseObjFloat("1e-600"), 0.0f);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_TRUE(std::isinf(parseObjFloat("1e999999999999999999999999")))
        << "an endless exponent saturates instead of overflowing";
    EXPECT_EQ(errno, ERANGE);
}

namespace {

// The line is taken by value because splitObjLine needs a string it can modify. The tokens are
// bare pointers, so they are copied into strings before the local line is destroyed.
std::vector<std::string> split(std::string line)
{
    std::vector<char*> tokens;
    splitObjLine(line, tokens);
    return std::vector<std::string>(tokens.begin(), tokens.end());
}

} // namespace

TEST(ObjTextUtilsTest, SplitLineAtSpacesOnly)
{
    // A run of spaces separates once, and a trailing space adds no empty token.
    EXPECT_EQ(split("f  1/2 3   4 "), (std::vector<std::string>{"f", "1/2", "3", "4"}));
    EXPECT_EQ(split("v\t1 2"), (std::vector<std::string>{"v\t1", "2"}));
    EXPECT_TRUE(split("").empty());
    EXPECT_TRUE(split("    ").empty());
}

TEST(ObjTextUtilsTest, SplitLineKeepsEveryCharacterOfALongLine)
{
    std::string corners = "f";
    for (int i = 0; i < 400; ++i)
        corners += " " + std::to_string(i + 1);
    const std::vector<std::string> tokens = split(corners);
    // The keyword f and 400 corners make 401 tokens.
    ASSERT_EQ(tokens.size(), 401u);
    EXPECT_EQ(tokens.back(), "400");

    const std::string longToken(400, 'y');
    EXPECT_EQ(split("g " + longToken), (std::vector<std::string>{"g", longToken}));
}

// Each index is lowered by one, so 7 becomes 6 and a relative -1 becomes -2. That leaves -1 for an
// index that is absent, zero or not a number. The ends of the int range are clamped: INT_MIN stays
// as it is, since lowering it would overflow, and 99999999999 becomes INT_MAX and then INT_MAX -
// 1.
TEST(ObjTextUtilsTest, ParseFaceCorner)
{
    const struct
    {
        const char* token;
        int v, vt, vn;
    } cases[] = {
        {"7", 6, -1, -1},
        {"7/3", 6, 2, -1},
        {"7/3/5", 6, 2, 4},
        {"7//5", 6, -1, 4},
        {"0", -1, -1, -1},
        {"x", -1, -1, -1},
        {"-1/-2", -2, -3, -1},
        {"-2147483648", INT_MIN, -1, -1},
        {"99999999999", INT_MAX - 1, -1, -1},
    };
    for (const auto& c : cases) {
        // The parser gets a writable copy, as string literals must not be modified.
        char token[32];
        std::strcpy(token, c.token);
        // No case expects 0, so an output left unwritten shows up as a failure.
        int v = 0, vt = 0, vn = 0;
        parseObjFaceVertex(token, v, vt, vn);
        EXPECT_EQ(v, c.v) << c.token;
        EXPECT_EQ(vt, c.vt) << c.token;
        EXPECT_EQ(vn, c.vn) << c.token;
    }
}

TEST(ObjTextUtilsTest, FormatNumberStripsTrailingZeros)
{
    // Zeros are stripped only after a decimal point: 10.0 with 2 decimals goes from 10.00 to 10,
    // while 100 with 0 decimals must not shrink to 1. The value 1e-7 rounds to zero at 6 decimals
    // and is written as a plain 0.
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1.5, 6, "1.5"},
        {2.0, 6, "2"},
        {100.0, 6, "100"},
        {0.0, 6, "0"},
        {-0.25, 6, "-0.25"},
        {1e-7, 6, "0"},
        {123.4567891, 6, "123.456789"},
        {100.0, 0, "100"},
        {10.0, 2, "10"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        formatObjNumber(c.value, c.decimals, sizeof buffer, buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << " with " << c.decimals;
    }
    char small[4];
    formatObjNumber(12345.5, 6, sizeof small, small);
    // Four bytes leave room for three characters and the terminator.
    EXPECT_EQ(std::strlen(small), 3u) << "bounded by the buffer and terminated";
}

TEST(ObjTextUtilsTest, FormatNumberWritesPointUnderCommaLocale)
{
    // Copied into a string because later setlocale calls may overwrite the returned text.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        found = found || std::setlocale(LC_NUMERIC, name) != nullptr;
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    char buffer[64];
    formatObjNumber(1.25, 6, sizeof buffer, buffer);
    // Copied because the next call reuses the buffer.
    std::string text = buffer;
    formatObjNumber(3.0, 6, sizeof buffer, buffer);
    std::string whole = buffer;
    // Restored before the checks, so that later tests do not run with a decimal comma.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "1.25");
    EXPECT_EQ(whole, "3");
}
