/*
 * Tests a number field that keeps its value as a 64-bit count of millionths, and the helpers that
 * convert between text, float and such scaled integers. The FixedPointText tests call the helpers
 * directly; the others reach the field through setValue(), typed keys or wheel events and compare
 * its scaled value, text and change reports. Three rules run through the expected values: surplus
 * decimals are cut, finite values are clamped to the range (0 to 100 unless set), and input that
 * is no number leaves the value alone.
 */
#include "kit/VEditFloat.h"

#include "tests/support/WidgetTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <limits>

using Velm::VEditFloat;
namespace fp = Velm::detail;

namespace {

TEST(FixedPointText, ParsesPlainDecimalsOnly)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::int64_t scaled; // at 6 decimals
    };
    // Digits must follow a decimal point but need not precede it, and a lone "-" counts as 0. The
    // whole part has to fit an int although the scaled result needs 64 bits: 2147483647.5 becomes
    // 2147483647500000.
    const Case cases[] = {
        {"1.2345678", true, 1234567}, // cut, not rounded
        {"12.", false, 0},
        {".5", true, 500000},
        {"1,5", false, 0},
        {"+3", true, 3000000},
        {"1e3", false, 0},
        {"  7 ", true, 7000000},
        {"-", true, 0},
        {"+.5", true, 500000},
        {"-0.25", true, -250000},
        {"", false, 0},
        {"   ", false, 0},
        {"3000000000", false, 0}, // beyond the int range
        {"2147483647.5", true, 2147483647500000LL},
        {"1.2.3", false, 0},
        {"--1", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -42, so a parser that reports success without storing a result is
        // caught.
        std::int64_t scaled = -42;
        EXPECT_EQ(fp::parseFixedPoint(QString::fromLatin1(c.text), 6, &scaled), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(scaled, c.scaled) << c.text;
        }
    }
}

TEST(FixedPointText, FormatsWithoutTrailingZeros)
{
    struct Case
    {
        std::int64_t scaled;
        int decimals;
        const char* text;
    };
    // Small values need zeros filled in after the point: -5 at 6 decimals is "-0.000005". The last
    // value has no positive counterpart in 64 bits, so the sign cannot simply be negated away.
    const Case cases[] = {
        {1500000, 6, "1.5"},
        {2000000, 6, "2"},
        {0, 6, "0"},
        {-5, 6, "-0.000005"},
        {100000, 6, "0.1"},
        {123, 0, "123"},
        {-20000, 4, "-2"},
        {10, 4, "0.001"},
        {std::numeric_limits<std::int64_t>::min(), 6, "-9223372036854.775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fp::formatFixedPoint(c.scaled, c.decimals), QString::fromLatin1(c.text));
}

TEST(FixedPointText, ConversionRefusesWhatIsNotANumber)
{
    std::int64_t scaled = 7;
    EXPECT_FALSE(fp::toFixedPoint(std::numeric_limits<float>::quiet_NaN(), 6, &scaled));
    EXPECT_FALSE(fp::toFixedPoint(std::numeric_limits<float>::infinity(), 6, &scaled));
    // The 7 has survived both calls: a refused conversion leaves the output untouched.
    EXPECT_EQ(scaled, 7);
    // Finite but too large is not refused; the result is held at the 64-bit maximum.
    ASSERT_TRUE(fp::toFixedPoint(1e30f, 6, &scaled));
    EXPECT_EQ(scaled, std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(fp::toFixedPoint(0.1f, 6, &scaled));
    EXPECT_EQ(scaled, 100000);
    // Below a whole unit by more than rounding error: cut.
    ASSERT_TRUE(fp::toFixedPoint(0.12345f, 4, &scaled));
    EXPECT_EQ(scaled, 1234);
    ASSERT_TRUE(fp::toFixedPoint(-0.12345f, 4, &scaled));
    // The cut goes towards zero: -1234.5 becomes -1234, not -1235.
    EXPECT_EQ(scaled, -1234);
}

// The float slider keeps 4 decimals and shows its value through a 6-decimal edit,
// whose value comes back to it: every value must survive the round trip.
TEST(FixedPointText, FourDecimalValuesSurviveTheTripThroughSixDecimals)
{
    int lost = 0;
    // Covers -2 to 2 in steps of 0.0001. For s = 12345 the trip is 1.2345f, then 1234500, then
    // 12345 again. Most such floats are inexact, so cutting one that lies just below its decimal
    // would lose a unit.
    for (std::int64_t s = -20000; s <= 20000; ++s) {
        std::int64_t six = 0;
        std::int64_t back = 0;
        ASSERT_TRUE(fp::toFixedPoint(fp::fromFixedPoint(s, 4), 6, &six));
        ASSERT_TRUE(fp::toFixedPoint(fp::fromFixedPoint(six, 6), 4, &back));
        // Counts the losses so that a fault gives one failure instead of thousands.
        lost += six != s * 100 || back != s;
    }
    EXPECT_EQ(lost, 0);
}

using FloatEditWindow = kittest::EditWindow<VEditFloat>;

TEST(VEditFloatTyping, CommitsClampedValuesAndRestoresRefusedText)
{
    struct Case
    {
        const char* typed;
        std::int64_t scaled;
        const char* text;
    };
    // Rows ending at "2.5" are refused and get the starting value back. "250" and "-3" are valid
    // numbers, so they are clamped to 100 and 0 instead.
    const Case cases[] = {
        {"1.2345678", 1234567, "1.234567"},
        {"abc", 2500000, "2.5"},
        {"250", 100000000, "100"},
        {"-3", 0, "0"},
        {"12.", 2500000, "2.5"},
        {"1e3", 2500000, "2.5"},
        {".5", 500000, "0.5"},
        {"nan", 2500000, "2.5"},
    };
    for (const Case& c : cases) {
        FloatEditWindow w;
        w.edit->setValue(2.5f);
        ASSERT_TRUE(w.show());
        ASSERT_TRUE(kittest::focusOn(w.edit));
        // The focus selected the text, so typing replaces it.
        EXPECT_EQ(w.edit->selectedText(), QString("2.5"));
        QTest::keyClicks(w.edit, QString::fromLatin1(c.typed));
        QTest::keyClick(w.edit, Qt::Key_Enter);
        EXPECT_EQ(w.edit->scaledValue(), c.scaled) << c.typed;
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.text)) << c.typed;
    }
}

TEST(VEditFloatValue, SetValueClampsAndRefusesNonFiniteValues)
{
    VEditFloat edit;
    QSignalSpy changed(&edit, &VEditFloat::valueChanged);
    edit.setValue(0.1f);
    EXPECT_EQ(edit.scaledValue(), 100000);
    EXPECT_EQ(edit.text(), QString("0.1"));
    edit.setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(edit.scaledValue(), 100000);
    EXPECT_EQ(edit.text(), QString("0.1"));
    edit.setValue(1e30f);
    EXPECT_EQ(edit.scaledValue(), 100000000);
    // Refused, not clamped to the minimum, so the 100 from the call before stays.
    edit.setValue(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(edit.scaledValue(), 100000000);
    // Four calls but two reports, for 0.1 and for 100; the refused values report nothing.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FLOAT_EQ(changed.last().at(0).toFloat(), 100.0f);
}

TEST(VEditFloatValue, MaximumWinsWhenTheBoundsCross)
{
    VEditFloat edit;
    edit.setRange(5.0f, 2.0f);
    edit.setValue(3.0f);
    // As if the minimum were applied first, raising 3 to 5, and the maximum last, lowering it to
    // 2.
    EXPECT_FLOAT_EQ(edit.value(), 2.0f);
}

TEST(VEditFloatWheel, StepsByTheSingleStepOnlyWithTheFocus)
{
    FloatEditWindow w;
    ASSERT_TRUE(w.show());
    w.edit->setValue(99.85f);
    // Read back instead of written out, because floats near 100 lie about 0.000008 apart and 99.85
    // need not scale to exactly 99850000.
    const std::int64_t start = w.edit->scaledValue();
    QSignalSpy changed(w.edit, &VEditFloat::valueChanged);
    const QPoint centre = w.edit->rect().center();
    auto wheel = [&](int delta) {
        QWheelEvent event(centre, w.edit->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.edit, &event);
    };
    wheel(120);
    // Without the focus the wheel changes nothing.
    EXPECT_EQ(w.edit->scaledValue(), start);

    ASSERT_TRUE(kittest::focusOn(w.edit));
    wheel(-120);
    EXPECT_EQ(w.edit->scaledValue(), start - 100000);
    wheel(120);
    wheel(120);
    wheel(120);
    // From about 99.75 the three steps give 99.85, 99.95 and then 100, where the maximum stops the
    // last one.
    EXPECT_EQ(w.edit->scaledValue(), 100000000);
    const int reports = changed.size();
    w.edit->deselect();
    wheel(120);
    // At the maximum a further step reports no change, yet it selects the text again.
    EXPECT_EQ(changed.size(), reports);
    EXPECT_EQ(w.edit->selectedText(), QString("100"));
}

} // namespace
