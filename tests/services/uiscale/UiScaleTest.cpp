/*
 * Checks how pixel values and style sheets are scaled, and where the scale factor comes from. The
 * factor is shared state: overrideDpiScaleFactor pins it, and 0.0 hands it back to the screen. The
 * sheet tests mostly pass a factor straight to detail::scaleStyleSheet, while the others pin one
 * and call the public functions. A pin left behind would reach the later tests, so each test that
 * sets one clears it again.
 */
#include "services/uiscale/UiScale.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The destructor clears the pin and does not bring back an earlier one, so an inner PinnedFactor
// would also end an outer one.
class PinnedFactor
{
public:
    explicit PinnedFactor(double factor) { overrideDpiScaleFactor(factor); }
    ~PinnedFactor() { overrideDpiScaleFactor(0.0); }
};

struct SheetCase
{
    double factor;
    const char* sheet;
    const char* expected;
};

TEST(StyleSheetScaling, ScalesOnlyDigitsDirectlyBeforePx)
{
    const SheetCase cases[] = {
        // Within 0.1 of 1 the sheet stays as it is.
        {1.05, "QWidget { margin: 12px; }", "QWidget { margin: 12px; }"},
        {0.95, "QWidget { margin: 12px; }", "QWidget { margin: 12px; }"},
        {1.1, "QWidget { margin: 10px; }", "QWidget { margin: 11px; }"},
        {0.5, "border: 3px solid;", "border: 1px solid;"},
        // Truncation toward zero of each number.
        {1.5, "a: 12px; b: 1px; c: 0px;", "a: 18px; b: 1px; c: 0px;"},
        // The sign is not part of the number.
        {1.5, "margin-left: -2px;", "margin-left: -3px;"},
        // Only the digits before "px" of a decimal are scaled.
        {2.0, "width: 1.5px;", "width: 1.10px;"},
        // Colours, percentages and bare numbers stay.
        {2.0, "color: rgb(24,24,24); width: 50%; spacing: 3; h: 4px;",
         "color: rgb(24,24,24); width: 50%; spacing: 3; h: 8px;"},
        // Numbers that grow longer do not shift the later matches.
        {2.0, "5px 50px 500px", "10px 100px 1000px"},
        {3.0, "9px9px", "27px27px"},
        // "PX" is not a unit of the sheet.
        {2.0, "4PX 4px", "4PX 8px"},
    };
    for (const SheetCase& c : cases) {
        EXPECT_EQ(detail::scaleStyleSheet(QString::fromLatin1(c.sheet), c.factor), QString::fromLatin1(c.expected))
            << "factor " << c.factor << " sheet " << c.sheet;
    }
}

TEST(StyleSheetScaling, UsesTheCurrentFactor)
{
    {
        PinnedFactor pinned(2.0);
        EXPECT_EQ(dpiScaleStyleSheet("border: 2px;"), QString("border: 4px;"));
    }
    // The block above has already cleared its 2.0, so this pin starts from the screen's factor and
    // is the last one set.
    PinnedFactor pinned(1.0);
    EXPECT_EQ(dpiScaleStyleSheet("border: 2px;"), QString("border: 2px;"));
}

TEST(StyleSheetScaling, AbsurdlyLongNumberIsLeftAlone)
{
    // Thirty digits exceed a 64-bit integer. The number must stay as text, and the scan must still
    // go on to the later 2px.
    const QString sheet = "w: 123456789012345678901234567890px; h: 2px;";
    EXPECT_EQ(detail::scaleStyleSheet(sheet, 2.0), QString("w: 123456789012345678901234567890px; h: 4px;"));
}

TEST(PixelScaling, TruncatesTowardZero)
{
    struct Case
    {
        double factor;
        int value;
        int scaled;
        int unscaled;
    };
    // Both directions cut toward zero, so unscaling does not undo scaling: at 1.5, -3 becomes -4.5
    // and then -4, and 10 / 0.75 = 13.33 gives 13.
    const Case cases[] = {
        {1.25, 0, 0, 0},  {1.25, 5, 6, 4},   {1.5, 1, 1, 0}, {1.5, -3, -4, -2},
        {2.0, 12, 24, 6}, {0.75, 10, 7, 13}, {1.0, 7, 7, 7},
    };
    for (const Case& c : cases) {
        PinnedFactor pinned(c.factor);
        EXPECT_EQ(dpiScale(c.value), c.scaled) << c.factor << " " << c.value;
        EXPECT_EQ(dpiUnscale(c.value), c.unscaled) << c.factor << " " << c.value;
    }
}

TEST(ScaleFactor, FollowsTheScreenUnderTheMouse)
{
    // screenAt gives null when the mouse position lies on no screen.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_DOUBLE_EQ(dpiScaleFactor(), screen->logicalDotsPerInch() / 96.0);
}

TEST(ScaleFactor, PinnedFactorHoldsUntilCleared)
{
    // Read while nothing is pinned, as this is the value that must return.
    const double fromScreen = dpiScaleFactor();
    overrideDpiScaleFactor(1.75);
    EXPECT_DOUBLE_EQ(dpiScaleFactor(), 1.75);
    // NaN ends the pin just as 0.0 does. 1.75 is pinned again below so that both ways are tried
    // from a pinned state.
    overrideDpiScaleFactor(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(dpiScaleFactor(), fromScreen);
    overrideDpiScaleFactor(1.75);
    overrideDpiScaleFactor(0.0);
    EXPECT_DOUBLE_EQ(dpiScaleFactor(), fromScreen);
}

} // namespace
