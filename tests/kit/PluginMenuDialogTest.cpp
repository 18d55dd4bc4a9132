#include "kit/PluginMenuDialog.h"
#include "kit/PluginButton.h"
#include "kit/PluginSliderInt.h"
#include "kit/VEditInt.h"

#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XServerUser.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

using VelmPlugin::PluginMenuDialog;
using VelmPlugin::PluginSliderInt;

namespace {

void sendEvent(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

QLabel* titleLabel(PluginMenuDialog& dialog)
{
    return dialog.findChild<QFrame*>("dialogTitle")->findChild<QLabel*>();
}

// Pins whether the window system shows translucent windows, for one test.
class PinnedTranslucency
{
public:
    explicit PinnedTranslucency(int available) { PluginMenuDialog::overrideTranslucency(available); }
    ~PinnedTranslucency() { PluginMenuDialog::overrideTranslucency(-1); }
};

TEST(MenuDialogTree, FramesCarryTheStyleSheetHooksAndTheTitle)
{
    PinnedTranslucency translucent(1);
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
    PinnedTranslucency translucent(1);
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(QString(), "Settings");
    dialog.move(300, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.pos(), QPoint(260, 270));
}

TEST(MenuDialogBehaviour, LeavingAcceptsAndCommitsTypedText)
{
    PinnedTranslucency translucent(1);
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(QString(), "Settings");
    auto* slider = new VelmPlugin::PluginSliderInt("Iterations", 0, 100);
    dialog.contentLayout()->addWidget(slider);
    int valueAtAccept = -1;
    QObject::connect(&dialog, &QDialog::accepted, [&] { valueAtAccept = slider->value(); });
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(kittest::waitFor([&] { return dialog.isVisible(); }));
        dialog.activateWindow();
        // Only a dialog the mouse has been in accepts on leaving.
        QCursor::setPos(kittest::centreOf(titleLabel(dialog)));
        sendEvent(&dialog, QEvent::Enter);
        sendEvent(slider, QEvent::Enter);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
        auto* edit = slider->findChild<Velm::VEditInt*>();
        ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
        QTest::keyClicks(edit, "77");
        QCursor::setPos(dialog.frameGeometry().bottomRight() + QPoint(100, 100));
        sendEvent(&dialog, QEvent::Leave);
    });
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
    QTimer::singleShot(5000, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(accepted);
}

TEST(MenuDialogLook, WithoutTranslucencyItIsOpaqueWithItsOwnFrameAndOpensOnItsPoint)
{
    PinnedTranslucency opaque(0);
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(dpiScaleStyleSheet(VelmPlugin::applicationStyleSheet()), "Settings");
    dialog.contentLayout()->addWidget(new VelmPlugin::PluginSliderInt("Iterations", 0, 100));
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(dialog.isTranslucent());
    dialog.move(300, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.pos(), QPoint(300, 300));
    // Nothing around the frame: the visible frame is the window.
    const QImage picture = dialog.grab().toImage();
    EXPECT_LT(kittest::nearlyBlackShare(picture), 0.05);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4), QColor(59, 59, 59));
}

// Whatever the window system can do, the screen shows the dialog over what lies
// behind it, never a black rectangle (without a compositing manager, as under Xvfb,
// a translucent window would be one).
TEST(MenuDialogLook, TheScreenShowsNoBlackRectangleAroundTheDialog)
{
    kittest::PinnedFactor factor(1.0);
    kittest::LightBackdrop backdrop(QRect(150, 150, 600, 500));
    ASSERT_TRUE(backdrop.show());
    PluginMenuDialog dialog(dpiScaleStyleSheet(VelmPlugin::applicationStyleSheet()), "Settings");
    dialog.contentLayout()->addWidget(new VelmPlugin::PluginSliderInt("Iterations", 0, 100));
    dialog.move(300, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QImage picture;
    ASSERT_TRUE(kittest::waitFor([&] {
        picture = kittest::screenPicture(dialog.frameGeometry());
        return kittest::nearlyBlackShare(picture) < 0.05;
    })) << "share of nearly black pixels "
        << kittest::nearlyBlackShare(picture);
    const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        kittest::screenPicture(backdrop.window.frameGeometry()).save(QDir(dir).filePath("menu-dialog-on-screen.png"));
}

// Without translucency the band is not drawn but still counts: the mouse may cross it
// to the button that opened the dialog, and going beyond it accepts the dialog, even
// when the mouse never entered the dialog itself.
TEST(MenuDialogBehaviour, OpaqueDialogClosesWhenTheMouseGoesBeyondItsBand)
{
    PinnedTranslucency opaque(0);
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(QString(), "Settings");
    dialog.contentLayout()->addWidget(new VelmPlugin::PluginSliderInt("Iterations", 0, 100));
    // Opened as the pages open it: the corner two pixels below the button the mouse is on.
    const QPoint onOpener(320, 290);
    dialog.move(302, 302);
    QCursor::setPos(onOpener);
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(kittest::waitFor([&] { return dialog.isVisible() && QCursor::pos() == onOpener; }));
        EXPECT_EQ(dialog.pos(), QPoint(302, 302));
        EXPECT_TRUE(dialog.bandArea().contains(onOpener));
        // Leaving the dialog for its band keeps it open.
        sendEvent(&dialog, QEvent::Leave);
        EXPECT_FALSE(accepted);
        // Beyond the band, it closes accepted.
        QCursor::setPos(dialog.frameGeometry().bottomRight() + QPoint(200, 200));
    });
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(accepted);
}

// Qt also tells the dialog that the mouse came in when it hands on a press the X
// server's pointer did not make (from a touch, say, or a test): only where the pointer
// really is counts, so the dialog stays open beside a pointer that never came into its
// band. Shown, not run, the dialog takes no hold, as when its window is not up yet.
TEST(MenuDialogBehaviour, OpaqueDialogCountsTheMouseInOnlyWhereThePointerIs)
{
    PinnedTranslucency opaque(0);
    kittest::PinnedFactor factor(1.0);
    PluginMenuDialog dialog(QString(), "Settings");
    dialog.contentLayout()->addWidget(new VelmPlugin::PluginSliderInt("Iterations", 0, 100));
    dialog.move(302, 302);
    const QPoint away(1000, 900);
    QCursor::setPos(away);
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(QCursor::pos(), away);
    ASSERT_FALSE(dialog.bandArea().contains(away));
    sendEvent(&dialog, QEvent::Enter);
    // Long enough for the dialog's look at the pointer to come round a few times.
    QTest::qWait(300);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(accepted);
}

// A window with a button that opens a menu dialog holding a slider, as the pages open
// theirs: run with exec(), its corner two pixels below the button's lower-left corner.
// The slider's value is recorded when the dialog is accepted. The dialog's "More"
// opens a plain modal dialog beside the pop-up's band, as a pop-up's Load opens a
// file dialog; the backdrop's "Start" lies well beyond that band.
struct Opener
{
    kittest::LightBackdrop backdrop{QRect(150, 150, 600, 500)};
    VelmPlugin::PluginButton* button = new VelmPlugin::PluginButton("Preferences", &backdrop.window);
    VelmPlugin::PluginButton* target = new VelmPlugin::PluginButton("Start", &backdrop.window);
    int targetClicks = 0;
    QPointer<PluginMenuDialog> dialog;
    VelmPlugin::PluginSliderInt* slider = nullptr;
    VelmPlugin::PluginButton* more = nullptr;
    QPointer<QDialog> window;
    QPushButton* windowOk = nullptr;
    std::function<void()> whileOpen;
    QList<int> results;
    QList<int> acceptedValues;
    Opener()
    {
        button->setGeometry(40, 40, 100, 22);
        target->setGeometry(40, 400, 100, 22);
        QObject::connect(target, &QAbstractButton::clicked, [this] { ++targetClicks; });
        QObject::connect(button, &QAbstractButton::clicked, [this] {
            PluginMenuDialog menu(dpiScaleStyleSheet(VelmPlugin::applicationStyleSheet()), "Settings");
            slider = new VelmPlugin::PluginSliderInt("Iterations", 0, 100);
            menu.contentLayout()->addWidget(slider);
            more = new VelmPlugin::PluginButton("More", nullptr);
            menu.contentLayout()->addWidget(more);
            QObject::connect(more, &QAbstractButton::clicked, &menu, [this, &menu] {
                QDialog box(&menu);
                box.setWindowTitle("More");
                windowOk = new QPushButton("OK", &box);
                (new QVBoxLayout(&box))->addWidget(windowOk);
                QObject::connect(windowOk, &QAbstractButton::clicked, &box, &QDialog::accept);
                box.move(menu.bandArea().topRight() + QPoint(60, 0));
                window = &box;
                box.exec();
            });
            menu.move(button->mapToGlobal(QPoint(0, button->height() - 1)) + QPoint(2, 2));
            menu.applyOnAccept(&menu, [this] { acceptedValues << slider->value(); });
            dialog = &menu;
            QTimer::singleShot(0, [this] {
                // Once per step: a dialog opened again by mistake is only rejected.
                const std::function<void()> act = std::exchange(whileOpen, nullptr);
                if (act && dialog && kittest::waitFor([this] { return QApplication::activeWindow() == dialog; }))
                    act();
                if (dialog && dialog->isVisible())
                    dialog->reject();
            });
            results << menu.exec();
        });
    }
    QPoint onButton() const { return kittest::centreOf(button); }
    QPoint onTarget() const { return kittest::centreOf(target); }
    // Opens the dialog with a click through the X server and waits until it has closed.
    bool openWith(kittest::XServerUser& user)
    {
        const int before = results.size();
        user.click(onButton());
        return kittest::waitFor([&] { return results.size() > before; }, 20000);
    }
};

// Escape closes a menu dialog wherever the focus is in it, though its sliders keep
// every other key; a second click on the button that opened it closes it as
// accepted, without the release opening it again. Translucent, the band around the
// frame lies over that button; opaque, the band is not part of the window; on both
// the dialog holds the mouse (the X server says so) while it is over the band.
TEST(MenuDialogOnTheDisplay, EscapeAndASecondClickOnTheOpenerCloseIt)
{
    ASSERT_TRUE(kittest::onTheAskedPopupPath());
    kittest::XServerUser user;
    ASSERT_TRUE(user.isValid());
    kittest::PinnedFactor factor(1.0);
    Opener opener;
    ASSERT_TRUE(opener.backdrop.show());

    bool focusOnSlider = false;
    bool closedByEscape = false;
    opener.whileOpen = [&] {
        user.moveTo(kittest::centreOf(opener.slider));
        focusOnSlider = kittest::waitFor([&] { return opener.slider->hasFocus(); });
        user.press(kittest::XServerUser::Key::Escape);
        closedByEscape = kittest::waitFor([&] { return !opener.dialog->isVisible(); });
    };
    ASSERT_TRUE(opener.openWith(user));
    EXPECT_TRUE(focusOnSlider);
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(opener.results, QList<int>{QDialog::Rejected});

    bool heldOverTheButton = false;
    bool closedByClick = false;
    opener.whileOpen = [&] {
        user.moveTo(opener.onButton());
        heldOverTheButton = kittest::waitFor([&] { return user.pointerGrabbed(); });
        user.click(opener.onButton());
        closedByClick = kittest::waitFor([&] { return !opener.dialog->isVisible(); });
    };
    ASSERT_TRUE(opener.openWith(user));
    EXPECT_TRUE(heldOverTheButton);
    EXPECT_TRUE(closedByClick);
    // Closed as leaving closes it, and the click's release opened nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(opener.results, (QList<int>{QDialog::Rejected, QDialog::Accepted}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The number field's context menu, opened with the Menu key and closed with Escape
// or with a click in the pop-up, neither closes the pop-up nor leaves it without its
// hold on the mouse (the X server's pointer grab is the pop-up's again, as it
// believes), and the field keeps the focus; a value typed on is in force when a
// click on the button that opened the pop-up closes it.
TEST(MenuDialogOnTheDisplay, ItsEditsContextMenuNeitherClosesItNorTakesItsHold)
{
    ASSERT_TRUE(kittest::onTheAskedPopupPath());
    kittest::XServerUser user;
    ASSERT_TRUE(user.isValid());
    kittest::PinnedFactor factor(1.0);
    struct Case
    {
        const char* name;
        bool escape; // else a click on the pop-up's title
    };
    for (const Case& c : {Case{"Escape", true}, Case{"a click in the pop-up", false}}) {
        SCOPED_TRACE(c.name);
        Opener opener;
        ASSERT_TRUE(opener.backdrop.show());
        bool editFocused = false;
        bool menuShown = false;
        bool menuClosed = false;
        bool focusKept = false;
        bool openAfterMenu = false;
        bool heldAfterMenu = false;
        bool believesItHolds = false;
        bool closedByClick = false;
        opener.whileOpen = [&] {
            PluginMenuDialog* dialog = opener.dialog;
            auto* edit = opener.slider->findChild<Velm::VEditInt*>();
            // A click on the slider puts the focus into its number field.
            user.click(kittest::centreOf(opener.slider));
            editFocused = kittest::waitFor([&] { return edit->hasFocus(); });
            user.press(kittest::XServerUser::Key::Menu);
            menuShown = kittest::waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
            kittest::screenShot(
                &opener.backdrop.window,
                QStringLiteral("menu-dialog-context-menu-%1").arg(dialog->isTranslucent() ? "translucent" : "opaque"));
            if (c.escape)
                user.press(kittest::XServerUser::Key::Escape);
            else
                user.click(kittest::centreOf(titleLabel(*dialog)));
            menuClosed = kittest::waitFor([] { return !QApplication::activePopupWidget(); });
            focusKept = kittest::waitFor([&] { return edit->hasFocus(); });
            heldAfterMenu = kittest::waitFor([&] { return user.pointerGrabbed(); });
            openAfterMenu = dialog->isVisible();
            believesItHolds = dialog->holdsMouse();
            if (!openAfterMenu || !focusKept)
                return;
            // Typed on in the field, committed by the click that closes the pop-up.
            edit->selectAll();
            QTest::keyClicks(edit, "42");
            user.click(opener.onButton());
            closedByClick = kittest::waitFor([&] { return !dialog->isVisible(); });
        };
        ASSERT_TRUE(opener.openWith(user));
        EXPECT_TRUE(editFocused);
        EXPECT_TRUE(menuShown);
        EXPECT_TRUE(menuClosed);
        EXPECT_TRUE(focusKept);
        EXPECT_TRUE(openAfterMenu);
        EXPECT_TRUE(heldAfterMenu) << "the X server reports no grab";
        EXPECT_TRUE(believesItHolds);
        EXPECT_TRUE(closedByClick);
        EXPECT_EQ(opener.results, QList<int>{QDialog::Accepted});
        EXPECT_EQ(opener.acceptedValues, QList<int>{42});
    }
}

// A plain modal window the pop-up opened, closed with the pointer beyond the pop-up's
// band (its OK clicked there, or Escape pressed after the pointer moved away): the
// pop-up stays open and holds the mouse again (the X server reports the grab), and
// one click on a button beyond it closes it accepted, with the value dragged into its
// slider in force, and clicks that button once.
TEST(MenuDialogOnTheDisplay, AClickBeyondItAfterAWindowItOpenedClosesItAndGoesOn)
{
    ASSERT_TRUE(kittest::onTheAskedPopupPath());
    kittest::XServerUser user;
    ASSERT_TRUE(user.isValid());
    kittest::PinnedFactor factor(1.0);
    struct Case
    {
        const char* name;
        bool byOk; // else Escape with the pointer moved away
    };
    for (const Case& c : {Case{"its OK clicked beside the pop-up", true}, Case{"Escape, the pointer away", false}}) {
        SCOPED_TRACE(c.name);
        Opener opener;
        ASSERT_TRUE(opener.backdrop.show());
        const QPoint away = opener.backdrop.window.mapToGlobal(QPoint(560, 300));
        int dragged = -1;
        bool windowClosed = false;
        bool okBeyondTheBand = false;
        bool openAfterWindow = false;
        bool heldAgain = false;
        bool closedByClick = false;
        opener.whileOpen = [&] {
            PluginMenuDialog* dialog = opener.dialog;
            const int y = opener.slider->height() / 2;
            user.drag(opener.slider->mapToGlobal(QPoint(8, y)), opener.slider->mapToGlobal(QPoint(8 + 40, y)));
            kittest::waitFor([&] { return opener.slider->value() > 0; });
            dragged = opener.slider->value();
            // The window runs its loop inside the click on More: answered from a timer.
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                QDialog* window = opener.window;
                if (!window || !window->isVisible() || QApplication::activeWindow() != window)
                    return;
                look.stop();
                if (c.byOk) {
                    okBeyondTheBand = !dialog->bandArea().contains(kittest::centreOf(opener.windowOk));
                    user.click(kittest::centreOf(opener.windowOk));
                } else {
                    okBeyondTheBand = true;
                    user.moveTo(away);
                    user.press(kittest::XServerUser::Key::Escape);
                }
                windowClosed = kittest::waitFor([window] { return !window->isVisible(); });
                if (window->isVisible())
                    window->reject();
            });
            look.start(20);
            user.click(kittest::centreOf(opener.more));
            kittest::waitFor([&] { return windowClosed && QApplication::activeModalWidget() == dialog; });
            look.stop();
            openAfterWindow = dialog->isVisible();
            heldAgain = kittest::waitFor([&] { return user.pointerGrabbed(); }) && dialog->holdsMouse();
            if (!openAfterWindow || dialog->bandArea().contains(opener.onTarget()))
                return;
            user.click(opener.onTarget());
            closedByClick = kittest::waitFor([&] { return !dialog->isVisible(); });
        };
        ASSERT_TRUE(opener.openWith(user));
        kittest::waitFor([&] { return opener.targetClicks > 0; });
        QCoreApplication::processEvents();
        EXPECT_GT(dragged, 0);
        EXPECT_TRUE(okBeyondTheBand);
        EXPECT_TRUE(windowClosed);
        EXPECT_TRUE(openAfterWindow);
        EXPECT_TRUE(heldAgain) << "the X server reports no grab";
        EXPECT_TRUE(closedByClick);
        EXPECT_EQ(opener.results, QList<int>{QDialog::Accepted});
        EXPECT_EQ(opener.acceptedValues, QList<int>{dragged});
        EXPECT_EQ(opener.targetClicks, 1);
    }
}

// A slider's handle dragged past the pop-up's band keeps the pop-up open while the
// button is down; the release decides. Released beyond the band, the pop-up closes
// accepted with the value the slider takes there, its end (100); brought back onto
// the slider first, it stays open with the value where the button went up, and a
// click beyond it then closes it with that value and clicks what lies there.
// Also when the application is busy while the press and the drag reach the window
// system: its next look at the pointer, beyond the band, comes before it has taken
// the press.
TEST(MenuDialogOnTheDisplay, ASliderDraggedPastItsBandKeepsItOpenUntilTheRelease)
{
    ASSERT_TRUE(kittest::onTheAskedPopupPath());
    kittest::XServerUser user;
    ASSERT_TRUE(user.isValid());
    kittest::PinnedFactor factor(1.0);
    struct Case
    {
        const char* name;
        bool releasedBeyond; // else brought back onto the slider first
        bool busyMeanwhile;  // the GUI thread busy while the press and the move go out
    };
    for (const Case& c : {Case{"released beyond the band", true, false}, Case{"brought back first", false, false},
                          Case{"pressed and dragged while the application is busy", true, true}}) {
        SCOPED_TRACE(c.name);
        Opener opener;
        ASSERT_TRUE(opener.backdrop.show());
        bool atTheEnd = false;
        bool openWhileHeld = false;
        bool closedAtRelease = false;
        bool openAfterRelease = false;
        int valueAtRelease = -1;
        bool closedByClick = false;
        opener.whileOpen = [&] {
            PluginMenuDialog* dialog = opener.dialog;
            PluginSliderInt* slider = opener.slider;
            const int y = slider->height() / 2;
            const QPoint from = slider->mapToGlobal(QPoint(8, y));
            const QPoint beyond(dialog->bandArea().right() + 80, from.y());
            if (c.busyMeanwhile)
                QThread::msleep(60); // the pointer's look is due when the loop runs again
            user.pressAt(from);
            user.moveTo((from + beyond) / 2);
            user.moveTo(beyond);
            if (c.busyMeanwhile)
                QThread::msleep(300);
            atTheEnd = kittest::waitFor([&] { return slider->value() == 100; });
            // The pop-up looks at the mouse every 50 ms: long enough for it to have
            // seen the pointer beyond its band several times.
            openWhileHeld = !kittest::waitFor([&] { return !dialog->isVisible(); }, 400);
            if (!c.releasedBeyond) {
                user.moveTo(slider->mapToGlobal(QPoint(8 + 40, y)));
                kittest::waitFor([&] { return slider->value() < 100; });
            }
            user.release();
            if (c.releasedBeyond) {
                closedAtRelease = kittest::waitFor([&] { return !dialog->isVisible(); });
                valueAtRelease = slider->value();
                return;
            }
            openAfterRelease = !kittest::waitFor([&] { return !dialog->isVisible(); }, 400);
            valueAtRelease = slider->value();
            user.click(opener.onTarget());
            closedByClick = kittest::waitFor([&] { return !dialog->isVisible(); });
        };
        ASSERT_TRUE(opener.openWith(user));
        kittest::waitFor([&] { return c.releasedBeyond || opener.targetClicks > 0; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(atTheEnd);
        EXPECT_TRUE(openWhileHeld);
        EXPECT_EQ(opener.results, QList<int>{QDialog::Accepted});
        EXPECT_EQ(opener.acceptedValues, QList<int>{valueAtRelease});
        if (c.releasedBeyond) {
            EXPECT_TRUE(closedAtRelease);
            EXPECT_EQ(valueAtRelease, 100);
            EXPECT_EQ(opener.targetClicks, 0);
        } else {
            EXPECT_TRUE(openAfterRelease);
            EXPECT_GT(valueAtRelease, 0);
            EXPECT_LT(valueAtRelease, 100);
            EXPECT_TRUE(closedByClick);
            EXPECT_EQ(opener.targetClicks, 1);
        }
    }
}

} // namespace
