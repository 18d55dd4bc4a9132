/*
 * Drives the int and float sliders with synthetic mouse, key, enter and leave events and compares
 * what they hold with what their inner QSlider, line edit and label show. The interactive tests
 * build a SliderWindow, call show(), click into the control, wait for the line edit to get focus,
 * then type and commit with Return, Enter or a Leave event. Signal spies carry the main rule:
 * valueEdited stands for a user's commit or a finished drag, so setting a range or a starting
 * value in code must not cause one, while the float slider's valueChanged follows each step of a
 * drag.
 */
#include "kit/PluginSliderFloat.h"
#include "kit/PluginSliderInt.h"
#include "kit/VEditFloat.h"
#include "kit/VEditInt.h"

#include "tests/support/WidgetTestSupport.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <limits>

using VelmPlugin::PluginSliderFloat;
using VelmPlugin::PluginSliderInt;

namespace {

// Finds the value label by exclusion: the first label whose text differs from the caption. The
// caption must therefore match the one given to the constructor exactly. A null string means no
// such label was found.
QString shownValue(QWidget* slider, const QString& caption)
{
    for (QLabel* label : slider->findChildren<QLabel*>()) {
        if (label->text() != caption)
            return label->text();
    }
    return QString();
}

// sendEvent delivers synchronously, so a commit caused by Leave can be checked on the next line.
// The real pointer does not move.
void sendEnterLeave(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

// A styled window holding one slider, with the mouse over it.
template <class Slider>
struct SliderWindow
{
    // Declared first, so it is constructed before the window and the slider and destroyed after
    // them.
    kittest::PinnedFactor factor{1.0};
    QWidget window;
    // Owned by the window once the layout takes it in, so nothing here deletes it.
    Slider* slider;
    template <class... Args>
    explicit SliderWindow(Args... args) : slider(new Slider(args...))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(slider);
        // A sibling of the slider, not its child, so a findChild for a QLineEdit on the slider
        // cannot return this one.
        layout->addWidget(new QLineEdit);
        kittest::applyApplicationLook(&window);
    }
    // Returns false without sending Enter when the window does not become active. Callers assert
    // on the result, since the typing tests need keyboard focus.
    bool show()
    {
        if (!kittest::showActive(&window))
            return false;
        sendEnterLeave(slider, QEvent::Enter);
        return true;
    }
};

TEST(PluginSliderIntValue, StartsAtTheMinimumWithoutReporting)
{
    PluginSliderInt zero("Quality", 0, 100);
    EXPECT_EQ(zero.value(), 0);
    EXPECT_EQ(shownValue(&zero, "Quality"), QString("0"));
    PluginSliderInt five("Quality", 5, 100);
    EXPECT_EQ(five.value(), 5);
    EXPECT_EQ(shownValue(&five, "Quality"), QString("5"));
    EXPECT_EQ(five.findChild<QSlider*>()->value(), 5);
}

// setValue treats the two bounds differently: 150 is kept above the maximum of 100, but -20 is
// raised to 0. The inner QSlider can therefore disagree with value() and is no substitute for it.
TEST(PluginSliderIntValue, ValueAboveTheMaximumIsKeptWhileTheSliderRestsAtItsEnd)
{
    PluginSliderInt slider("Quality", 0, 100);
    slider.setValue(150);
    EXPECT_EQ(slider.value(), 150);
    EXPECT_EQ(shownValue(&slider, "Quality"), QString("150"));
    EXPECT_EQ(slider.findChild<Velm::VEditInt*>()->text(), QString("150"));
    EXPECT_EQ(slider.findChild<QSlider*>()->value(), 100);
    slider.setValue(-20);
    EXPECT_EQ(slider.value(), 0);
}

TEST(PluginSliderIntTyping, ClickThenTypeCommitsAClampedValueOnce)
{
    SliderWindow<PluginSliderInt> w("Quality", 0, 100);
    ASSERT_TRUE(w.show());
    auto* edit = w.slider->findChild<Velm::VEditInt*>();
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(shownValue(w.slider, "Quality").isEmpty() && w.slider->findChildren<QLabel*>().last()->isVisible());
    QSignalSpy edited(w.slider, &PluginSliderInt::valueEdited);

    // A click without moving changes nothing and reports nothing new.
    QTest::mouseClick(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    EXPECT_EQ(w.slider->value(), 0);
    EXPECT_TRUE(edited.isEmpty());
    ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
    // The click leaves the old text selected, so the typed "150" replaces the "0" instead of being
    // added to it.
    EXPECT_EQ(edit->selectedText(), QString("0"));

    QTest::keyClicks(edit, "150");
    QTest::keyClick(edit, Qt::Key_Return);
    // Typed input is clamped to 100, unlike the same number passed to setValue, and the single
    // report carries the clamped value.
    EXPECT_EQ(w.slider->value(), 100);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 100);
}

TEST(PluginSliderIntTyping, LeavingTheControlCommitsTypedText)
{
    SliderWindow<PluginSliderInt> w("Quality", 0, 100);
    ASSERT_TRUE(w.show());
    auto* edit = w.slider->findChild<Velm::VEditInt*>();
    QSignalSpy edited(w.slider, &PluginSliderInt::valueEdited);
    QTest::mouseClick(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, "42");
    // No Return is sent before this: the Leave event alone must commit the text, hide the editor
    // and bring the label up to date.
    sendEnterLeave(w.slider, QEvent::Leave);
    EXPECT_EQ(w.slider->value(), 42);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 42);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(shownValue(w.slider, "Quality"), QString("42"));
}

TEST(PluginSliderIntKeys, ReturnOverTheControlReportsEvenWithoutChange)
{
    PluginSliderInt slider("Quality", 0, 100);
    QSignalSpy edited(&slider, &PluginSliderInt::valueEdited);
    QTest::keyClick(&slider, Qt::Key_Return);
    QTest::keyClick(&slider, Qt::Key_Enter);
    QTest::keyClick(&slider, Qt::Key_A);
    // Return and Enter each report the unchanged 0, while the letter key reports nothing, hence
    // two reports from three keys.
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(edited.at(0).at(0).toInt(), 0);
}

// A value set by code (a page's starting value, under a blocker as the pages do) is
// not the user's edit: the first click into the control reports nothing, and what the
// user then types is taken and reported once.
template <class Slider, class Value>
void expectCodeValueUnreportedAndTypedValueTaken(Value minimum, Value maximum, Value set, const char* typed,
                                                 Value expected)
{
    SliderWindow<Slider> w("Count", minimum, maximum);
    {
        // Blocks only signals emitted by the slider itself, and ends with this scope, so the later
        // click and typing can be observed.
        const QSignalBlocker blocker(w.slider);
        w.slider->setValue(set);
    }
    ASSERT_TRUE(w.show());
    // Looking for the QLineEdit base lets one helper serve both the int and the float editor.
    QLineEdit* edit = w.slider->template findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QSignalSpy edited(w.slider, &Slider::valueEdited);
    QTest::mouseClick(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
    // The streamed text is evaluated only when the check fails, so at(0) is not reached on an
    // empty spy.
    EXPECT_TRUE(edited.isEmpty()) << "the click reported " << edited.at(0).at(0).toString().toStdString();
    EXPECT_EQ(w.slider->value(), set);
    // Leaving and coming back commits nothing either.
    sendEnterLeave(w.slider, QEvent::Leave);
    sendEnterLeave(w.slider, QEvent::Enter);
    EXPECT_TRUE(edited.isEmpty());

    QTest::mouseClick(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
    // Selecting everything first makes the typed text replace the old value whatever the click
    // left selected.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(w.slider->value(), expected);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited.at(0).at(0).template value<Value>(), expected);
    sendEnterLeave(w.slider, QEvent::Leave);
    EXPECT_EQ(shownValue(w.slider, "Count"), edit->text());
    // Enter has already committed the value, so the Leave after it must not report it again.
    EXPECT_EQ(edited.size(), 1);
}

TEST(PluginSliderEdits, ValueSetByCodeIsNoEditAndTheTypedValueIsTaken)
{
    struct IntCase
    {
        int minimum, maximum, set;
        const char* typed;
        int expected;
    };
    for (const IntCase& c :
         {IntCase{1, 1000, 4, "400", 400}, IntCase{0, 100, 50, "7", 7}, IntCase{1, 1000, 4, "1500", 1000}}) {
        // Names the case in failures raised inside the helper. A failed ASSERT there leaves only
        // the helper, so the remaining cases still run.
        SCOPED_TRACE(QString("int %1..%2 set %3").arg(c.minimum).arg(c.maximum).arg(c.set).toStdString());
        expectCodeValueUnreportedAndTypedValueTaken<PluginSliderInt, int>(c.minimum, c.maximum, c.set, c.typed,
                                                                          c.expected);
    }
    struct FloatCase
    {
        float minimum, maximum, set;
        const char* typed;
        float expected;
    };
    // The set and expected values have exact binary forms, such as 0.25 and 7.5, because the
    // helper compares floats with EXPECT_EQ. The last case sets the value the slider already
    // starts with.
    for (const FloatCase& c : {FloatCase{0.0f, 1.0f, 0.25f, "0.5", 0.5f}, FloatCase{0.1f, 10.0f, 2.5f, "7.5", 7.5f},
                               FloatCase{0.0f, 1.0f, 0.0f, "1", 1.0f}}) {
        SCOPED_TRACE(QString("float %1..%2 set %3").arg(c.minimum).arg(c.maximum).arg(c.set).toStdString());
        expectCodeValueUnreportedAndTypedValueTaken<PluginSliderFloat, float>(c.minimum, c.maximum, c.set, c.typed,
                                                                              c.expected);
    }
}

// A range that moves the slider's handle is the code's doing too.
TEST(PluginSliderEdits, NewRangeIsNoEdit)
{
    SliderWindow<PluginSliderInt> ints("Count", 0, 100);
    SliderWindow<PluginSliderFloat> floats("Count", 0.0f, 1.0f);
    QSignalSpy intEdited(ints.slider, &PluginSliderInt::valueEdited);
    QSignalSpy floatEdited(floats.slider, &PluginSliderFloat::valueEdited);
    // Both starting values, 0 and 0.0, lie below the new minimums 10 and 0.5, so the handles must
    // move. The spies are already attached and no blocker is used.
    ints.slider->setRange(10, 100);
    floats.slider->setRange(0.5f, 1.0f);
    ASSERT_TRUE(ints.show());
    ASSERT_TRUE(floats.show());
    QTest::mouseClick(ints.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    QTest::mouseClick(floats.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    EXPECT_TRUE(intEdited.isEmpty());
    EXPECT_TRUE(floatEdited.isEmpty());
}

TEST(PluginSliderFloatDrag, DragAcrossReportsEveryStepAndOneEditAtTheRelease)
{
    SliderWindow<PluginSliderFloat> w("Strength", 0.0f, 1.0f);
    ASSERT_TRUE(w.show());
    // The style sheet makes the inner slider 188 wide: 172 pixels of travel.
    ASSERT_EQ(w.slider->findChild<QSlider*>()->width(), 188);
    QSignalSpy changed(w.slider, &PluginSliderFloat::valueChanged);
    QSignalSpy edited(w.slider, &PluginSliderFloat::valueEdited);

    QTest::mousePress(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    // The press lands in the left end zone while the value is already 0, so nothing changes.
    EXPECT_TRUE(changed.isEmpty());
    auto moveTo = [&](int x) {
        // Reports no newly changed button but the left one as held, as a move during a drag does.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.slider, &move);
    };
    // Half way: 86 of the 172 pixels after the 8 pixel end zone.
    moveTo(8 + 86);
    // The scaled value counts ten-thousandths: 86 / 172 is 0.5, which gives 5000.
    EXPECT_EQ(w.slider->scaledValue(), 5000);
    moveTo(0);
    EXPECT_EQ(w.slider->scaledValue(), 0);
    // Drops the reports of the two trial moves, so the count below covers the sweep alone.
    changed.clear();
    // Of the 201 positions, 0 to 8 stay at the minimum, 9 to 180 give one new value each, and 181
    // to 200 rest at the maximum, which makes 172 reports.
    for (int x = 0; x <= 200; ++x)
        moveTo(x);
    EXPECT_FLOAT_EQ(w.slider->value(), 1.0f);
    EXPECT_TRUE(edited.isEmpty());
    // Starts below the range so that the first report counts as an increase. The strict comparison
    // also rejects repeated values.
    float previous = -1.0f;
    bool increasing = true;
    for (const QList<QVariant>& report : changed) {
        increasing = increasing && report.at(0).toFloat() > previous;
        previous = report.at(0).toFloat();
    }
    EXPECT_TRUE(increasing);
    // One report per pixel of travel.
    EXPECT_EQ(changed.size(), 172);

    QTest::mouseRelease(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_FLOAT_EQ(edited.at(0).at(0).toFloat(), 1.0f);
    EXPECT_EQ(shownValue(w.slider, "Strength"), QString("1"));
}

TEST(PluginSliderFloatTyping, TextThatIsNoNumberNeverReachesTheValue)
{
    SliderWindow<PluginSliderFloat> w("Strength", 0.0f, 10.0f);
    w.slider->setValue(2.5f);
    ASSERT_TRUE(w.show());
    auto* edit = w.slider->findChild<Velm::VEditFloat*>();
    for (const char* typed : {"nan", "inf", "1e9", "--2", "99"}) {
        QTest::mouseClick(w.slider, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
        ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
        // Replaces whatever text the previous round left in the editor.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        sendEnterLeave(w.slider, QEvent::Enter);
    }
    // Only "99" was a number; it is clamped to the maximum.
    EXPECT_FLOAT_EQ(w.slider->value(), 10.0f);
    // NaN compares false with both bounds, so clamping by comparison alone need not stop it. The
    // value must stay at 10.
    w.slider->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(w.slider->value(), 10.0f);
}

// The float slider clamps at both ends, unlike the int slider. Setting 0.5 gives the minimum 1.0,
// which it already holds, so only the steps to 1.25 (scaled 12500) and to 2.0 (scaled 20000) are
// reported.
TEST(PluginSliderFloatValue, SetValueBelowTheMinimumIsRaisedAndAboveIsClamped)
{
    PluginSliderFloat slider("Strength", 1.0f, 2.0f);
    QSignalSpy changed(&slider, &PluginSliderFloat::valueChanged);
    slider.setValue(0.5f);
    EXPECT_FLOAT_EQ(slider.value(), 1.0f);
    EXPECT_TRUE(changed.isEmpty());
    slider.setValue(1.25f);
    EXPECT_EQ(slider.scaledValue(), 12500);
    slider.setValue(7.0f);
    EXPECT_EQ(slider.scaledValue(), 20000);
    EXPECT_EQ(slider.findChild<QSlider*>()->value(), 20000);
    EXPECT_EQ(changed.size(), 2);
}

} // namespace
