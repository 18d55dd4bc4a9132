/*
 * Checks the plugin menu dialog through its widget tree, its position and its answer to input. The
 * tests that call exec() block in it, so a zero timer feeds the input from inside the dialog's own
 * event loop. A second timer ends the dialog after five seconds with the opposite answer to the
 * expected one, which turns a hang into a failed check.
 */
#include "app/PluginMenuDialog.h"
#include "app/PluginSliderInt.h"
#include "app/VEditInt.h"

#include "WidgetTestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using VelmPlugin::PluginMenuDialog;

namespace {

void sendEvent(QWidget* widget, QEvent::Type type)
{
    // sendEvent delivers before it returns and does not delete the event, so it can live on the
    // stack.
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

QLabel* titleLabel(PluginMenuDialog& dialog)
{
    return dialog.findChild<QFrame*>("dialogTitle")->findChild<QLabel*>();
}

TEST(MenuDialogTree, FramesCarryTheStyleSheetHooksAndTheTitle)
{
    // With both constructor arguments empty the title is expected to be the application name,
    // which is therefore set first.
    QCoreApplication::setApplicationName("Orlim");
    PluginMenuDialog dialog{QString(), QString()};
    EXPECT_EQ(titleLabel(dialog)->text(), QString("Orlim"));
    dialog.setTitle("Wrapping Settings");
    EXPECT_EQ(titleLabel(dialog)->text(), QString("Wrapping Settings"));
    EXPECT_EQ(dialog.windowTitle(), QString("Wrapping Settings"));

    auto* margin = dialog.findChild<QFrame*>("margin");
    auto* outer = dialog.findChild<QFrame*>("outerFrame");
    auto* title = dialog.findChild<QFrame*>("dialogTitle");
    auto* inner = dialog.findChild<QFrame*>("innerFrame");
    // Stops here on a missing frame, before the pointers are followed below.
    ASSERT_TRUE(margin && outer && title && inner);
    EXPECT_EQ(margin->parentWidget(), &dialog);
    EXPECT_EQ(outer->parentWidget(), margin);
    EXPECT_EQ(title->parentWidget(), outer);
    EXPECT_EQ(inner->parentWidget(), outer);
    EXPECT_EQ(inner->layout(), dialog.contentLayout());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(MenuDialogBehaviour, OpensUpAndLeftOfItsPointByTheInvisibleBand)
{
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(QString(), "Settings");
    dialog.move(300, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // 40 left of and 30 above the requested 300, 300, with the factor pinned to 1.0.
    EXPECT_EQ(dialog.pos(), QPoint(260, 270));
}

TEST(MenuDialogBehaviour, LeavingAcceptsAndCommitsTypedText)
{
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(QString(), "Settings");
    auto* slider = new VelmPlugin::PluginSliderInt("Iterations", 0, 100);
    dialog.contentLayout()->addWidget(slider);
    // -1 lies outside the slider's 0 to 100, so it can only mean that accepted never came. Reading
    // the value inside the signal proves the text was committed before the accept, not after it.
    int valueAtAccept = -1;
    QObject::connect(&dialog, &QDialog::accepted, [&] { valueAtAccept = slider->value(); });
    QTimer::singleShot(0, [&] {
        // A failed assertion leaves only this lambda; the five-second timer then still ends
        // exec().
        ASSERT_TRUE(kittest::waitFor([&] { return dialog.isVisible(); }));
        dialog.activateWindow();
        sendEvent(slider, QEvent::Enter);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
        auto* edit = slider->findChild<Velm::VEditInt*>();
        // Keys typed before the edit has focus could be lost.
        ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
        QTest::keyClicks(edit, "77");
        // No Return key is sent, so 77 can reach the value only through the leaving.
        sendEvent(&dialog, QEvent::Leave);
    });
    // The dialog as context drops the timer when the dialog is destroyed first.
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(valueAtAccept, 77);
}

TEST(MenuDialogBehaviour, EscapeRejects)
{
    PluginMenuDialog dialog(QString(), "Settings");
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(kittest::waitFor([&] { return dialog.isVisible(); }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // Accepting here makes a missed Escape fail both checks below.
    QTimer::singleShot(5000, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(accepted);
}

} // namespace
