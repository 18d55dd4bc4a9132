// The click that follows a pop-up of the texture page, made as a user makes it:
// the pop-up opened with a click on its bar button, a control in it changed with
// the mouse, then the mouse straight onto a bar button and a click there at once.
// The window system hands that press to the window that holds the mouse at that
// instant, before this process has seen the move: the press must close the pop-up
// as it should and the next click (or the same one, beyond the pop-up's band) must
// do its work, checked on the texture the page projects or extrapolates.
#include "tests/modules/texture/gui/TexturePageFixture.h"
#include "tests/support/WidgetTestSupport.h"

#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"
#include "kit/PluginTextureExportDialog.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureSettingsDialog.h"
#include "modules/texture/PluginTextureWidget.h"
#include "services/uiscale/UiScale.h"

#include <QCursor>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace VelmPlugin;

namespace {

using PointPageTest::onNextModal;

QPoint centreOf(QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// A click whose press the window system hands on before this process has seen the
// mouse move there: to the window that holds the mouse at that instant, else the
// one under it. The release goes where kittest::clickAt sends it.
void clickRightAfterMoving(const QPoint& global)
{
    QCursor::setPos(global);
    QPointer<QWindow> pressed = kittest::windowTakingPress(global);
    ASSERT_TRUE(pressed);
    QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pressed->mapFromGlobal(global));
    QWindow* released = pressed && pressed->isVisible() ? pressed.data() : kittest::windowTakingPress(global);
    if (released)
        QTest::mouseRelease(released, Qt::LeftButton, Qt::NoModifier, released->mapFromGlobal(global));
}

// The screen around the page and the pop-up, when screenshots are asked for.
void screenShot(QWidget* page, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QRect area = page->frameGeometry();
    if (QWidget* modal = QApplication::activeModalWidget())
        area = area.united(modal->frameGeometry());
    kittest::screenPicture(area).save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The texture page over a flat base and a scan above it whose texture is orange
// left and blue right, in a window as the texture container shows it.
class TexturePopups : public PageTest::TexturePageFixture
{
protected:
    void build()
    {
        storeSettings(64, 48);
        makePage();
        widget->resize(900, 420);
        ASSERT_TRUE(kittest::showActive(widget.get()));
        emit widget->windowShown();
        QCoreApplication::processEvents();
    }

    // Waits until the page has sent `count` textures in all; the bound only ends a
    // test whose click was lost.
    bool texturesSent(int count) const
    {
        return kittest::waitFor([&] { return textures->count() >= count && widget->isEnabled(); }, 20000);
    }
};

// Preferences opened with a click, the width dragged, the pop-up closed with a click
// on Preferences made right after the move there: one click on Project projects at
// the new width.
TEST_F(TexturePopups, OneClickOnProjectAfterClosingPreferencesWithAChangeProjects)
{
    build();
    const QPoint onPreferences = centreOf(bar->preferencesButton());
    const QPoint onProject = centreOf(bar->projectButton());
    kittest::MenuDialogsShown shown(1);
    int draggedWidth = 0;
    bool closed = false;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginTextureSettingsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
        PluginSliderInt* width = dialog->widthSlider();
        QCursor::setPos(centreOf(width));
        ASSERT_TRUE(kittest::waitFor([&] { return width->hasFocus(); }));
        // A drag along the slider, pressed and released on it.
        QWindow* window = dialog->windowHandle();
        const QPoint from = width->mapTo(dialog, QPoint(width->width() / 4, width->height() / 2));
        const QPoint to = from + QPoint(width->width() / 4, 0);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window, to);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
        draggedWidth = width->value();
        ASSERT_NE(draggedWidth, 64);
        screenShot(widget.get(), "popups-texture-preferences-changed");
        clickRightAfterMoving(onPreferences);
        closed = !dialog->isVisible();
        // Still open, the pop-up would be the window the next click meets.
        if (!closed)
            clickRightAfterMoving(onProject);
    });
    kittest::clickAt(onPreferences);
    EXPECT_TRUE(closed);
    EXPECT_EQ(controller->settings().width, draggedWidth);
    if (closed)
        kittest::clickAt(onProject);
    const bool projected = texturesSent(1);
    widget->updateWidget();
    QCoreApplication::processEvents();
    screenShot(widget.get(), "popups-texture-project-after-preferences");
    ASSERT_TRUE(projected);
    EXPECT_EQ(textures->last().at(0).value<QImage>().width(), draggedWidth);
    EXPECT_EQ(shown.count(), 1);
}

// Each pop-up with a control changed in it, then the mouse straight onto a bar button
// beyond the pop-up's band and one click there: the pop-up closes as leaving closes
// it, and the click does the button's work.
TEST_F(TexturePopups, AClickBeyondAPopupClosesItAndReachesTheButtonUnderTheMouse)
{
    build();
    kittest::clickAt(centreOf(bar->projectButton()));
    ASSERT_TRUE(texturesSent(1));

    struct Case
    {
        const char* name;
        PluginButton* opener;
        const char* control; // the check box clicked in the pop-up
        PluginButton* target;
    };
    const Case cases[] = {
        {"Preferences", bar->preferencesButton(), "Limit Distance", bar->projectButton()},
        {"Export Texture", bar->exportButton(), "Flip U", bar->extrapolateButton()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = textures->count();
        bool toggled = false;
        bool closed = false;
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<PluginMenuDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
            for (PluginCheckBox* box : dialog->findChildren<PluginCheckBox*>())
                if (box->text() == c.control) {
                    kittest::clickAt(centreOf(box));
                    toggled = box->isChecked();
                }
            ASSERT_FALSE(dialog->bandArea().contains(centreOf(c.target)));
            clickRightAfterMoving(centreOf(c.target));
            closed = kittest::waitFor([&] { return !dialog->isVisible(); }, 1000);
        });
        kittest::clickAt(centreOf(c.opener));
        EXPECT_TRUE(toggled);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(texturesSent(before + 1));
    }
    EXPECT_TRUE(controller->settings().limitDistance);
}

} // namespace
