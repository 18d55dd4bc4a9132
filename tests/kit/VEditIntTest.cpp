/*
 * Checks how an integer field turns typed keys, setValue calls, bounds and wheel steps into a
 * value, a text and a valueChanged signal. Return and Escape commit typed text, with Return shown
 * to clamp it to the range, while setValue stores what it is given. The typing and wheel cases
 * need a shown window because they depend on the focus.
 */
#include "kit/VEditInt.h"

#include "tests/support/WidgetTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using Velm::VEditInt;

namespace {

using IntEditWindow = kittest::EditWindow<VEditInt>;

TEST(VEditIntTyping, CommitsClampedNumbersAndRefusesTheRest)
{
    struct Case
    {
        const char* typed;
        int value;
        const char* text;
        bool changed;
    };
    // The range in force is 0 to 100, so 150 becomes 100 and -5 becomes 0. 99999999999 does not
    // fit a 32-bit int, so it counts as no number and the old 7 comes back, not the maximum.
    const Case cases[] = {
        {"abc", 7, "7", false}, {"150", 100, "100", true},      {"-5", 0, "0", true},   {"42", 42, "42", true},
        {"7", 7, "7", false},   {"99999999999", 7, "7", false}, {"1.5", 7, "7", false}, {"", 7, "7", false},
    };
    for (const Case& c : cases) {
        IntEditWindow w;
        ASSERT_TRUE(w.show());
        w.edit->setValue(7);
        ASSERT_TRUE(kittest::focusOn(w.edit));
        QSignalSpy changed(w.edit, &VEditInt::valueChanged);
        // Emptying the field first matters for the "" case: with no keys to type, the 7 would
        // otherwise still stand there.
        w.edit->selectAll();
        QTest::keyClick(w.edit, Qt::Key_Backspace);
        QTest::keyClicks(w.edit, QString::fromLatin1(c.typed));
        QTest::keyClick(w.edit, Qt::Key_Return);
        EXPECT_EQ(w.edit->value(), c.value) << c.typed;
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.text)) << c.typed;
        EXPECT_EQ(!changed.isEmpty(), c.changed) << c.typed;
        if (!changed.isEmpty()) {
            EXPECT_EQ(changed.last().at(0).toInt(), c.value);
        }
        // Return moves the focus away, so the edit is done.
        EXPECT_FALSE(w.edit->hasFocus()) << c.typed;
    }
}

TEST(VEditIntTyping, EscapeCommitsLikeReturn)
{
    IntEditWindow w;
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(kittest::focusOn(w.edit));
    w.edit->selectAll();
    QTest::keyClicks(w.edit, "12");
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_EQ(w.edit->value(), 12);
}

TEST(VEditIntValue, SetValueStoresOutOfRangeValuesAndReportsOnlyChanges)
{
    VEditInt edit;
    QSignalSpy changed(&edit, &VEditInt::valueChanged);
    edit.setValue(500);
    EXPECT_EQ(edit.value(), 500);
    EXPECT_EQ(edit.text(), QString("500"));
    edit.setValue(500);
    EXPECT_EQ(changed.size(), 1);
}

TEST(VEditIntValue, BoundsFollowEachOther)
{
    VEditInt edit;
    // The minimum passes the old maximum and pulls it up to 150; the later maximum of -10 pulls
    // the minimum down the same way.
    edit.setMinimum(150);
    EXPECT_EQ(edit.maximum(), 150);
    edit.setMaximum(-10);
    EXPECT_EQ(edit.minimum(), -10);
}

TEST(VEditIntWheel, StepsWithinTheRangeOnlyWithTheFocus)
{
    IntEditWindow w;
    ASSERT_TRUE(w.show());
    w.edit->setValue(99);
    QSignalSpy changed(w.edit, &VEditInt::valueChanged);
    const QPoint centre = w.edit->rect().center();
    auto wheel = [&](int delta) {
        QWheelEvent event(centre, w.edit->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.edit, &event);
    };
    // Without the focus the wheel does nothing to the value.
    ASSERT_TRUE(kittest::focusOn(w.other));
    wheel(120);
    EXPECT_EQ(w.edit->value(), 99);

    ASSERT_TRUE(kittest::focusOn(w.edit));
    wheel(120);
    EXPECT_EQ(w.edit->value(), 100);
    EXPECT_EQ(w.edit->selectedText(), QString("100"));
    // Already at the maximum, so this notch changes nothing and the signal count stays at 1.
    wheel(120);
    EXPECT_EQ(w.edit->value(), 100);
    EXPECT_EQ(changed.size(), 1);
    wheel(-120);
    EXPECT_EQ(w.edit->value(), 99);
}

} // namespace
