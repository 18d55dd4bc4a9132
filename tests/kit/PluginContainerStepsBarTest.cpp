/*
 * Drives a PluginContainerStepsBar through clicks, key presses and direct calls, and checks the
 * order of its buttons, the signals it sends and what a lock turns off. Buttons are looked up by
 * their text, so within one bar the step titles must differ from each other and from the arrows,
 * Done and Cancel. The bar is shown before positions are read or clicks are sent, and the signal
 * spies are attached after that set-up, so they count just what the test does next.
 */
#include "kit/PluginContainerStepsBar.h"
#include "kit/PluginButton.h"

#include "tests/support/WidgetTestSupport.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using VelmPlugin::PluginButton;
using VelmPlugin::PluginContainerStepsBar;

namespace {

// Hidden buttons are found too, which lets a test tell a hidden button from one that was not
// created. No match gives null, so a caller that uses the result directly must pass a text the bar
// really has.
PluginButton* buttonNamed(QWidget* bar, const QString& text)
{
    for (PluginButton* button : bar->findChildren<PluginButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Sorts by horizontal position alone: buttons of different rows come out mixed, and two with the
// same x have no fixed order between them.
QStringList visibleButtonsLeftToRight(QWidget* bar)
{
    QList<PluginButton*> buttons;
    for (PluginButton* button : bar->findChildren<PluginButton*>()) {
        if (button->isVisible())
            buttons.append(button);
    }
    // Positions are mapped to the bar because a widget's own x() is relative to its parent, and
    // the buttons need not share one.
    std::sort(buttons.begin(), buttons.end(), [bar](PluginButton* a, PluginButton* b) {
        return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
    });
    QStringList texts;
    for (PluginButton* button : buttons)
        texts.append(button->text());
    return texts;
}

struct Bar
{
    // Declared before the bar, so the factor is already pinned when the bar is built and stays
    // pinned until the bar is destroyed.
    kittest::PinnedFactor factor{1.0};
    PluginContainerStepsBar bar;
    explicit Bar(bool navigation) : bar(navigation)
    {
        kittest::applyApplicationLook(&bar);
        bar.resize(700, 70);
    }
};

TEST(StepsBarLayout, StepsSitBetweenTheArrowsInTheOrderAdded)
{
    Bar b(true);
    for (const char* title : {"Points", "Wrapping", "Lattice"})
        b.bar.addStep(title);
    ASSERT_TRUE(kittest::showActive(&b.bar));
    // The navigation row lies above the action row; on it, left to right:
    const QStringList all = visibleButtonsLeftToRight(&b.bar);
    // Done and Cancel lie in the other row and can fall anywhere in the x order, so they are taken
    // out before the order is compared.
    QStringList navigation;
    for (const QString& text : all) {
        if (text != "Done" && text != "Cancel")
            navigation.append(text);
    }
    EXPECT_EQ(navigation, QStringList({"<", "Points", "Wrapping", "Lattice", ">"}));
    EXPECT_LT(buttonNamed(&b.bar, "Points")->mapTo(&b.bar, QPoint()).y(),
              buttonNamed(&b.bar, "Done")->mapTo(&b.bar, QPoint()).y());
    EXPECT_LT(buttonNamed(&b.bar, "Done")->x(), buttonNamed(&b.bar, "Cancel")->x());
    EXPECT_EQ(buttonNamed(&b.bar, "Done")->toolTip(), QString("Close plugin and apply changes"));
    EXPECT_EQ(buttonNamed(&b.bar, "Cancel")->statusTip(), QString("Close plugin and discard all changes"));
    kittest::saveShot(&b.bar, "steps-bar");
}

TEST(StepsBarLayout, WithoutNavigationOnlyDoneAndCancelShow)
{
    Bar b(false);
    b.bar.addStep("Texture");
    ASSERT_TRUE(kittest::showActive(&b.bar));
    EXPECT_EQ(visibleButtonsLeftToRight(&b.bar), QStringList({"Done", "Cancel"}));
    // The step's button exists but stays hidden, which is why the list above lacks it.
    ASSERT_NE(buttonNamed(&b.bar, "Texture"), nullptr);
    EXPECT_EQ(b.bar.actions().size(), 2);
}

TEST(StepsBarClicks, CheckingAStepReportsItsIndexOnly)
{
    Bar b(true);
    for (const char* title : {"A", "B", "C"})
        b.bar.addStep(title);
    ASSERT_TRUE(kittest::showActive(&b.bar));
    // Done before the spy is attached, so a signal from this call could not be counted as one from
    // the click.
    b.bar.setCurrentStep(0);
    QSignalSpy tabs(&b.bar, &PluginContainerStepsBar::tabClicked);
    QTest::mouseClick(buttonNamed(&b.bar, "C"), Qt::LeftButton);
    ASSERT_EQ(tabs.size(), 1);
    // The first at(0) picks the emission, the second its argument. Indexes start at 0 in the order
    // added, so C, the third step, reports 2.
    EXPECT_EQ(tabs.at(0).at(0).toInt(), 2);
    // A was checked by setCurrentStep(0); checking C has to uncheck it.
    EXPECT_FALSE(buttonNamed(&b.bar, "A")->isChecked());
    // Clicking the checked step again changes nothing.
    QTest::mouseClick(buttonNamed(&b.bar, "C"), Qt::LeftButton);
    EXPECT_EQ(tabs.size(), 1);

    QSignalSpy next(&b.bar, &PluginContainerStepsBar::nextClicked);
    QSignalSpy prev(&b.bar, &PluginContainerStepsBar::prevClicked);
    QSignalSpy done(&b.bar, &PluginContainerStepsBar::doneClicked);
    QSignalSpy cancel(&b.bar, &PluginContainerStepsBar::cancelClicked);
    for (const char* text : {">", "<", "Done", "Cancel"})
        QTest::mouseClick(buttonNamed(&b.bar, text), Qt::LeftButton);
    // Four clicks give four signals in total. With one next and one cancel checked below, two
    // remain for prev and done together.
    EXPECT_EQ(next.size() + prev.size() + done.size() + cancel.size(), 4);
    EXPECT_EQ(next.size(), 1);
    EXPECT_EQ(cancel.size(), 1);
}

TEST(StepsBarLock, LockLeavesOnlyCancelAndStopsEveryWayOfStepping)
{
    Bar b(true);
    for (const char* title : {"A", "B"})
        b.bar.addStep(title);
    ASSERT_TRUE(kittest::showActive(&b.bar));
    QSignalSpy next(&b.bar, &PluginContainerStepsBar::nextClicked);
    QSignalSpy prev(&b.bar, &PluginContainerStepsBar::prevClicked);
    QSignalSpy cancel(&b.bar, &PluginContainerStepsBar::cancelClicked);

    // Called after the spies are attached, so a step signal sent by locking itself would also fail
    // the checks below.
    b.bar.setStepsEnabled(false);
    for (const char* text : {"<", ">", "Done", "A", "B"})
        EXPECT_FALSE(buttonNamed(&b.bar, text)->isEnabled()) << text;
    EXPECT_TRUE(buttonNamed(&b.bar, "Cancel")->isEnabled());
    // Keyboard shortcuts, the mouse's forward and back buttons (which the window
    // turns into requestNext/requestPrev) and clicks all stop.
    b.bar.nextAction()->trigger();
    b.bar.prevAction()->trigger();
    // These calls go past the buttons, so a disabled arrow alone would not stop them: the bar has
    // to refuse the request itself.
    b.bar.requestNext();
    b.bar.requestPrev();
    QTest::mouseClick(buttonNamed(&b.bar, ">"), Qt::LeftButton);
    EXPECT_TRUE(next.isEmpty());
    EXPECT_TRUE(prev.isEmpty());
    QTest::mouseClick(buttonNamed(&b.bar, "Cancel"), Qt::LeftButton);
    EXPECT_EQ(cancel.size(), 1);
    kittest::saveShot(&b.bar, "steps-bar-locked");

    // Unlocked, both arrows work again, also at the ends; the keys follow them.
    b.bar.setStepsEnabled(true);
    // No step was made current in this test, yet the request is passed on: the bar does not hold
    // it back for want of an earlier step.
    b.bar.requestPrev();
    EXPECT_EQ(prev.size(), 1);
    b.bar.setNextEnabled(false);
    b.bar.nextAction()->trigger();
    // Still empty since the spy was attached: the requests refused under the lock were not kept
    // and sent on unlocking.
    EXPECT_TRUE(next.isEmpty());
    b.bar.setNextEnabled(true);
    QTest::keySequence(&b.bar, QKeySequence(QKeySequence::Forward));
    EXPECT_EQ(next.size(), 1);
}

} // namespace
