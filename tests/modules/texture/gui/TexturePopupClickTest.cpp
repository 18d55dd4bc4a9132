// The pop-ups of the texture page as a user meets them on this display (translucent
// with a compositing manager, opaque without), driven through the X server: a pop-up
// opened with a click on its bar button, a control changed in it, then one click on
// a bar button, the press arriving together with the move there (as a fast mouse or
// a pen makes it), or a file dialog opened from the pop-up. Checked on the texture
// the click makes, the settings store and the X server's pointer grab.
#include "tests/modules/texture/gui/TexturePageFixture.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XServerUser.h"

#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginMenuDialog.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"
#include "kit/PluginTextureExportDialog.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureSettingsDialog.h"
#include "modules/texture/PluginTextureWidget.h"
#include "services/uiscale/UiScale.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VelmPlugin;
using kittest::centreOf;
using kittest::screenShot;

namespace {

using PointPageTest::onNextModal;

// The texture page over a flat base and a scan above it whose texture is orange
// left and blue right, in a window as the texture container shows it.
class TexturePopups : public PageTest::TexturePageFixture
{
protected:
    void build()
    {
        ASSERT_TRUE(kittest::onTheAskedPopupPath());
        ASSERT_TRUE(user.isValid());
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

    // Drags the slider a few pixels from its lower end: a value well above 64 and
    // well below the maximum. The value the slider then shows.
    int dragFromTheLowerEnd(PluginSliderInt* slider)
    {
        const int y = slider->height() / 2;
        user.drag(slider->mapToGlobal(QPoint(dpiScale(8), y)), slider->mapToGlobal(QPoint(dpiScale(8) + 4, y)));
        kittest::waitFor([&] { return slider->value() > 64; });
        return slider->value();
    }
};

// Preferences opened with a click, the width dragged, the pop-up closed with a click
// on Preferences that arrives with the move there: one click on Project then projects
// at the new width, and the closing click opened nothing.
TEST_F(TexturePopups, OneClickOnProjectAfterClosingPreferencesWithAChangeProjects)
{
    build();
    const QPoint onPreferences = centreOf(bar->preferencesButton());
    kittest::MenuDialogsShown shown(1);
    int draggedWidth = 0;
    bool closed = false;
    ASSERT_TRUE(inPopupOf(bar->preferencesButton(), [&](PluginMenuDialog* dialog) {
        draggedWidth = dragFromTheLowerEnd(static_cast<PluginTextureSettingsDialog*>(dialog)->widthSlider());
        screenShot(widget.get(), "popups-texture-preferences-changed");
        user.moveAndClick(onPreferences);
        closed = kittest::waitFor([&] { return !dialog->isVisible(); });
    }));
    EXPECT_TRUE(closed);
    ASSERT_GT(draggedWidth, 64);
    EXPECT_EQ(controller->settings().width, draggedWidth);
    user.click(centreOf(bar->projectButton()));
    const bool projected = texturesSent(1);
    screenShot(widget.get(), "popups-texture-project-after-preferences");
    ASSERT_TRUE(projected);
    EXPECT_EQ(textures->last().at(0).value<QImage>().width(), draggedWidth);
    EXPECT_EQ(shown.count(), 1);
}

// Each pop-up with a control changed in it, then one click on a bar button beyond the
// pop-up's band, the press arriving with the move: the pop-up closes as leaving closes
// it, and the click does the button's work once, with what was just set: Project
// makes a texture of the dragged width; Extrapolate starts with the changed export
// option already stored.
TEST_F(TexturePopups, AClickBeyondAPopupActsWithWhatWasJustSetInIt)
{
    build();
    user.click(centreOf(bar->projectButton()));
    ASSERT_TRUE(texturesSent(1));

    bool flipStoredAtStart = false;
    QObject::connect(controller.get(), &PluginTextureController::transferStarted, [&] {
        std::unique_ptr<QSettings> store = openInstallationSettings();
        flipStoredAtStart = store->value("textureExportSettings/FlipU").toBool();
    });
    struct Case
    {
        const char* name;
        PluginButton* opener;
        PluginButton* target;
    };
    const Case cases[] = {
        {"Preferences, Width dragged, Project", bar->preferencesButton(), bar->projectButton()},
        {"Export Texture, Flip U on, Extrapolate", bar->exportButton(), bar->extrapolateButton()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kittest::MenuDialogsShown shown(1);
        const int before = textures->count();
        int draggedWidth = 0;
        bool flipped = false;
        bool closed = false;
        ASSERT_TRUE(inPopupOf(c.opener, [&](PluginMenuDialog* dialog) {
            if (auto* preferences = qobject_cast<PluginTextureSettingsDialog*>(dialog))
                draggedWidth = dragFromTheLowerEnd(preferences->widthSlider());
            if (auto* exporter = qobject_cast<PluginTextureExportDialog*>(dialog)) {
                user.click(centreOf(exporter->flipUBox()));
                flipped = kittest::waitFor([&] { return exporter->flipUBox()->isChecked(); });
            }
            ASSERT_FALSE(dialog->bandArea().contains(centreOf(c.target)));
            user.moveAndClick(centreOf(c.target));
            closed = kittest::waitFor([&] { return !dialog->isVisible(); });
        }));
        EXPECT_TRUE(closed);
        ASSERT_TRUE(texturesSent(before + 1));
        QCoreApplication::processEvents();
        EXPECT_EQ(textures->count(), before + 1);
        EXPECT_EQ(shown.count(), 1);
        if (c.opener == bar->preferencesButton()) {
            ASSERT_GT(draggedWidth, 64);
            EXPECT_EQ(textures->last().at(0).value<QImage>().width(), draggedWidth);
        } else {
            EXPECT_TRUE(flipped);
            EXPECT_TRUE(flipStoredAtStart);
        }
    }
}

// A click on Preferences beyond the Export Texture pop-up, the press arriving with
// the move: the export pop-up closes accepted with its option stored, and the same
// click opens Preferences at once, while the export pop-up's loop is still on its way
// out. That pop-up works as usual: a width dragged in it reaches the projection that
// one click on Project beyond it starts. Two pop-ups shown in all.
TEST_F(TexturePopups, AClickOnAnotherPopupsButtonBeyondAPopupOpensThatOne)
{
    build();
    user.click(centreOf(bar->projectButton()));
    ASSERT_TRUE(texturesSent(1));
    kittest::MenuDialogsShown shown(2);
    int draggedWidth = 0;
    bool preferencesRan = false;
    int exportResult = -1;
    // Preferences opens inside the click that closes the export pop-up: answered from a timer.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* preferences = qobject_cast<PluginTextureSettingsDialog*>(QApplication::activeModalWidget());
        if (preferencesRan || !preferences || QApplication::activeWindow() != preferences)
            return;
        preferencesRan = true;
        draggedWidth = dragFromTheLowerEnd(preferences->widthSlider());
        ASSERT_FALSE(preferences->bandArea().contains(centreOf(bar->projectButton())));
        user.moveAndClick(centreOf(bar->projectButton()));
        kittest::waitFor([&] { return !preferences->isVisible(); });
    });
    look.start(20);
    ASSERT_TRUE(inPopupOf(bar->exportButton(), [&](PluginMenuDialog* dialog) {
        auto* exporter = static_cast<PluginTextureExportDialog*>(dialog);
        user.click(centreOf(exporter->flipUBox()));
        ASSERT_TRUE(kittest::waitFor([&] { return exporter->flipUBox()->isChecked(); }));
        ASSERT_FALSE(dialog->bandArea().contains(centreOf(bar->preferencesButton())));
        user.moveAndClick(centreOf(bar->preferencesButton()));
        kittest::waitFor([&] { return preferencesRan && !QApplication::activeModalWidget(); }, 20000);
        exportResult = dialog->result();
    }));
    look.stop();
    EXPECT_EQ(exportResult, QDialog::Accepted);
    EXPECT_TRUE(openInstallationSettings()->value("textureExportSettings/FlipU").toBool());
    EXPECT_TRUE(preferencesRan);
    ASSERT_TRUE(texturesSent(2));
    ASSERT_GT(draggedWidth, 64);
    EXPECT_EQ(textures->last().at(0).value<QImage>().width(), draggedWidth);
    EXPECT_EQ(shown.count(), 2);
}

// Export in the Export Texture pop-up opens a file dialog: the pop-up stays open
// behind it, and once the file dialog is cancelled it holds the mouse again (as the
// X server reports) and still closes accepted when the mouse goes beyond it.
TEST_F(TexturePopups, TheFileDialogOfExportKeepsThePopupOpen)
{
    build();
    user.click(centreOf(bar->projectButton()));
    ASSERT_TRUE(texturesSent(1));
    bool fileDialogShown = false;
    bool openBehindFileDialog = false;
    bool openAfterFileDialog = false;
    bool heldAgain = false;
    int result = -1;
    ASSERT_TRUE(inPopupOf(bar->exportButton(), [&](PluginMenuDialog* dialog) {
        auto* exporter = static_cast<PluginTextureExportDialog*>(dialog);
        // The file dialog runs its own loop inside the click: answered from a timer.
        bool answered = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (answered || !files || !files->isVisible() || QApplication::activeWindow() != files)
                return;
            answered = true;
            fileDialogShown = true;
            openBehindFileDialog = dialog->isVisible();
            screenShot(widget.get(), QStringLiteral("popups-texture-export-file-dialog-%1")
                                         .arg(dialog->isTranslucent() ? "translucent" : "opaque"));
            user.press(kittest::XServerUser::Key::Escape);
            if (!kittest::waitFor([files] { return !files->isVisible(); }))
                files->reject();
        });
        look.start(20);
        user.click(centreOf(exporter->exportButton()));
        kittest::waitFor([&] { return answered && QApplication::activeModalWidget() == dialog; });
        look.stop();
        openAfterFileDialog = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        heldAgain = kittest::waitFor([&] { return user.pointerGrabbed(); }) && dialog->holdsMouse();
        user.moveTo(centreOf(exporter->exportButton()));
        user.moveTo(widget->mapToGlobal(QPoint(widget->width() - 20, widget->height() - 20)));
        kittest::waitFor([&] { return !dialog->isVisible(); });
        result = dialog->result();
    }));
    EXPECT_TRUE(fileDialogShown);
    EXPECT_TRUE(openBehindFileDialog);
    EXPECT_TRUE(openAfterFileDialog);
    EXPECT_TRUE(heldAgain);
    EXPECT_EQ(result, QDialog::Accepted);
}

// Export's file dialog closed with the pointer beyond the Export Texture pop-up's band
// (its Cancel or Save clicked, or Escape pressed with the pointer moved away), then one
// click on Extrapolate beyond the pop-up: the pop-up, holding the mouse again (as the
// X server reports), closes accepted with Flip U as it was just set, and the click
// starts Extrapolate once, with that option stored. Save wrote the image.
TEST_F(TexturePopups, AClickBeyondExportTextureAfterItsFileDialogActsWithItsOptions)
{
    build();
    user.click(centreOf(bar->projectButton()));
    ASSERT_TRUE(texturesSent(1));
    int flipStoredAtStart = -1;
    QObject::connect(controller.get(), &PluginTextureController::transferStarted, [&] {
        flipStoredAtStart = openInstallationSettings()->value("textureExportSettings/FlipU").toBool();
    });
    QTemporaryDir folder;
    enum class Close
    {
        Cancel,
        Save,
        EscapeAway
    };
    struct Case
    {
        const char* name;
        Close close;
    };
    const Case cases[] = {
        {"its Cancel", Close::Cancel}, {"its Save", Close::Save}, {"Escape, the pointer away", Close::EscapeAway}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kittest::MenuDialogsShown shown(1);
        const int before = textures->count();
        const QString saved = folder.filePath(QStringLiteral("texture-%1.png").arg(int(c.close)));
        const QPoint away = widget->mapToGlobal(QPoint(widget->width() - 20, widget->height() - 20));
        flipStoredAtStart = -1;
        bool flipped = false;
        bool closedBeyondTheBand = false;
        bool fileDialogClosed = false;
        bool heldAgain = false;
        bool closedByClick = false;
        int result = -1;
        ASSERT_TRUE(inPopupOf(bar->exportButton(), [&](PluginMenuDialog* dialog) {
            auto* exporter = static_cast<PluginTextureExportDialog*>(dialog);
            const bool flippedBefore = exporter->flipUBox()->isChecked();
            user.click(centreOf(exporter->flipUBox()));
            ASSERT_TRUE(kittest::waitFor([&] { return exporter->flipUBox()->isChecked() != flippedBefore; }));
            flipped = !flippedBefore;
            // The file dialog runs its own loop inside the click: answered from a timer.
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!files || !files->isVisible() || QApplication::activeWindow() != files)
                    return;
                look.stop();
                auto* box = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                QAbstractButton* button = nullptr;
                if (box && c.close == Close::Cancel)
                    button = box->button(QDialogButtonBox::Cancel);
                if (box && c.close == Close::Save) {
                    PointPageTest::typeFileName(files, saved);
                    button = box->button(QDialogButtonBox::Save);
                }
                const QPoint at = button ? centreOf(button) : away;
                closedBeyondTheBand = !dialog->bandArea().contains(at) && (button || c.close == Close::EscapeAway);
                user.moveTo(at);
                if (c.close == Close::EscapeAway)
                    user.press(kittest::XServerUser::Key::Escape);
                else
                    user.click(at);
                fileDialogClosed = kittest::waitFor([files] { return !files->isVisible(); });
                if (files->isVisible())
                    files->reject();
            });
            look.start(20);
            user.click(centreOf(exporter->exportButton()));
            kittest::waitFor([&] { return fileDialogClosed && QApplication::activeModalWidget() == dialog; });
            look.stop();
            heldAgain = kittest::waitFor([&] { return user.pointerGrabbed(); }) && dialog->holdsMouse();
            if (!dialog->isVisible() || dialog->bandArea().contains(centreOf(bar->extrapolateButton())))
                return;
            user.click(centreOf(bar->extrapolateButton()));
            closedByClick = kittest::waitFor([&] { return !dialog->isVisible(); });
            result = dialog->result();
        }));
        EXPECT_TRUE(closedBeyondTheBand);
        EXPECT_TRUE(fileDialogClosed);
        EXPECT_TRUE(heldAgain) << "the X server reports no grab";
        EXPECT_TRUE(closedByClick);
        EXPECT_EQ(result, QDialog::Accepted);
        ASSERT_TRUE(texturesSent(before + 1));
        QCoreApplication::processEvents();
        EXPECT_EQ(textures->count(), before + 1);
        EXPECT_EQ(flipStoredAtStart, int(flipped));
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(QImage(saved).width(), c.close == Close::Save ? 64 : 0);
    }
}

} // namespace
