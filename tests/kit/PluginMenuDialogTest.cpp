#include "kit/PluginMenuDialog.h"
#include "kit/PluginButton.h"
#include "kit/PluginSliderInt.h"
#include "kit/VEditInt.h"

#include "tests/support/WidgetTestSupport.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

using VelmPlugin::PluginMenuDialog;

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
        sendEvent(slider, QEvent::Enter);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
        auto* edit = slider->findChild<Velm::VEditInt*>();
        ASSERT_TRUE(kittest::waitFor([edit] { return edit->hasFocus(); }));
        QTest::keyClicks(edit, "77");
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

// A window with a button that opens a menu dialog holding a slider, as the pages open
// theirs: run with exec(), its corner two pixels below the button's lower-left corner.
struct Opener
{
    kittest::LightBackdrop backdrop{QRect(150, 150, 600, 500)};
    VelmPlugin::PluginButton* button = new VelmPlugin::PluginButton("Preferences", &backdrop.window);
    QPointer<PluginMenuDialog> dialog;
    VelmPlugin::PluginSliderInt* slider = nullptr;
    std::function<void()> whileOpen;
    QList<int> results;
    Opener()
    {
        button->setGeometry(40, 40, 100, 22);
        QObject::connect(button, &QAbstractButton::clicked, [this] {
            PluginMenuDialog menu(dpiScaleStyleSheet(VelmPlugin::applicationStyleSheet()), "Settings");
            slider = new VelmPlugin::PluginSliderInt("Iterations", 0, 100);
            menu.contentLayout()->addWidget(slider);
            menu.move(button->mapToGlobal(QPoint(0, button->height() - 1)) + QPoint(2, 2));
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
    QPoint onButton() const { return button->mapToGlobal(button->rect().center()); }
};

// Escape closes a menu dialog wherever the focus is in it, though its sliders keep
// every other key; a press beside its frame closes it as accepted, and a second
// click on the button that opened it does so without the release opening it again.
// Translucent, the band around the frame lies over that button; opaque, the band is
// not part of the window and the dialog holds the mouse while it is over the band.
TEST(MenuDialogBehaviour, EscapeAndASecondClickOnTheOpenerCloseIt)
{
    for (int translucent : {1, 0}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        PinnedTranslucency pinned(translucent);
        kittest::PinnedFactor factor(1.0);
        Opener opener;
        ASSERT_TRUE(opener.backdrop.show());

        bool focusOnSlider = false;
        bool closedByEscape = false;
        opener.whileOpen = [&] {
            QCursor::setPos(opener.slider->mapToGlobal(opener.slider->rect().center()));
            focusOnSlider = kittest::waitFor([&] { return opener.slider->hasFocus(); });
            QTest::keyClick(opener.dialog->windowHandle(), Qt::Key_Escape);
            closedByEscape = !opener.dialog->isVisible();
        };
        kittest::clickAt(opener.onButton());
        EXPECT_TRUE(focusOnSlider);
        EXPECT_TRUE(closedByEscape);
        EXPECT_EQ(opener.results, QList<int>{QDialog::Rejected});

        bool heldOverTheButton = false;
        bool closedByClick = false;
        opener.whileOpen = [&] {
            QCursor::setPos(opener.onButton());
            heldOverTheButton = kittest::waitFor(
                [&] { return kittest::windowTakingPress(opener.onButton()) == opener.dialog->windowHandle(); });
            kittest::clickAt(opener.onButton());
            closedByClick = !opener.dialog->isVisible();
        };
        kittest::clickAt(opener.onButton());
        EXPECT_TRUE(heldOverTheButton);
        EXPECT_TRUE(closedByClick);
        // Closed as leaving closes it, and the click's release opened nothing.
        EXPECT_EQ(opener.results, (QList<int>{QDialog::Rejected, QDialog::Accepted}));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
