/*
 * Checks that GoogleTest prints Qt strings and string lists as quoted, readable text, both
 * directly and inside failure messages.
 */
#include <QString>
#include <QStringList>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(QtPrinters, StringsPrintAsTheirText)
{
    EXPECT_EQ(::testing::PrintToString(QString("Select Points")), "\"Select Points\"");
    EXPECT_EQ(::testing::PrintToString(QStringList{"Base", "Scan Ü"}), "{\"Base\", \"Scan Ü\"}");
    EXPECT_EQ(::testing::PrintToString(QStringList()), "{}");
}

// The values come from variables: a failure also quotes the expressions as written.
TEST(QtPrinters, AFailedComparisonOfStringsShowsBoth)
{
    const QString shown = QStringLiteral("Wrapping"), expected = QStringLiteral("Texture Transfer");
    // Passes only if the inner comparison fails exactly once, non-fatally, with a message
    // containing the given text.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(shown, expected), "\"Texture Transfer\"");
    const QStringList names{"a"}, others{"b"};
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(names, others), "{\"a\"}");
}

} // namespace
