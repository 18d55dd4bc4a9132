// The texture page as its container builds it (bar, widget, controller) over
// a small base mesh and scan, driven through the bar's buttons and the
// dialogs, checked on what the views show, the textures sent and the files
// and settings written.
#include "tests/modules/texture/gui/TexturePageFixture.h"
#include "tests/support/TestMeshes.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/WrapTestMeshes.h"

#include "exchange/ImageOpacity.h"
#include "gl/HGLBackground.h"
#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera2D.h"
#include "gl/VCamera3D.h"
#include "gl/VGLSharedGeometry.h"
#include "gl/VViewport.h"
#include "kit/PluginButton.h"
#include "kit/PluginCheckBox.h"
#include "kit/PluginMenuDialog.h"
#include "kit/PluginSettings.h"
#include "kit/PluginSliderInt.h"
#include "kit/PluginTextureExportDialog.h"
#include "mesh/GeomStackTriangulated.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureSettingsDialog.h"
#include "modules/texture/PluginTextureWidget.h"
#include "services/uiscale/UiScale.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VelmPlugin;

namespace {

const QColor kOrange(255, 128, 0);
const QColor kBlue(0, 64, 255);
const QColor kGreen(0, 204, 105);

using PointPageTest::onNextModal;

int pixelsLike(const QImage& image, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < tolerance && std::abs(c.green() - colour.green()) < tolerance
                && std::abs(c.blue() - colour.blue()) < tolerance)
                ++count;
        }
    return count;
}

class TexturePage : public PageTest::TexturePageFixture
{
protected:
    // The page (see makePage) shown in a window as the texture container shows it.
    void buildPage(const QVector<bool>& flags = {}, bool scanTexCoords = true,
                   const std::function<QVector2D(QVector2D)>& layout = {})
    {
        makePage(flags, scanTexCoords, layout);
        finished = std::make_unique<QSignalSpy>(controller.get(), &PluginTextureController::transferFinished);
        ready = std::make_unique<QSignalSpy>(controller.get(), &PluginTextureController::projectFinished);
        errors = std::make_unique<QSignalSpy>(widget.get(), &PluginContextWidget::setError);
        widget->resize(900, 420);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        emit widget->windowShown();
        QCoreApplication::processEvents();
    }

    // Clicks a bar button and waits until the controller's queued work ends.
    void press(PluginButton* button)
    {
        const int before = finished->count();
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(kittest::waitFor([&] { return finished->count() > before; }, 20000));
        QCoreApplication::processEvents();
    }

    QImage view2D() const { return widget->viewport2D()->grabFramebuffer(); }
    QImage view3D() const { return widget->viewport3D()->grabFramebuffer(); }

    // The errors the page reported that contain `text`.
    int errorsWith(const QString& text) const
    {
        int count = 0;
        for (const QList<QVariant>& call : *errors)
            count += call.value(0).toString().contains(text);
        return count;
    }

    std::unique_ptr<QSignalSpy> finished, ready, errors;
};

TEST_F(TexturePage, ProjectShowsTheScanTextureInBothViewsAndEnablesTheNextSteps)
{
    storeSettings(64, 48);
    buildPage();
    EXPECT_EQ(widget->title(), "Texture Transfer");
    EXPECT_FALSE(bar->extrapolateButton()->isEnabled());
    EXPECT_FALSE(bar->exportButton()->isEnabled());
    EXPECT_EQ(bar->extrapolateButton()->statusTip(), "Click \"Project\" before extrapolation");
    EXPECT_TRUE(bar->outputSizeLabel()->isHidden());
    EXPECT_EQ(bar->inputSizeLabel()->text(), "Input size: <font color=#FFA500>32 x 32</font>");
    EXPECT_EQ(pixelsLike(view2D(), kOrange), 0);
    PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-empty");

    bool barEnabledDuringWork = true;
    QObject::connect(controller.get(), &PluginTextureController::transferStarted,
                     [&] { barEnabledDuringWork = bar->isEnabled() || widget->isEnabled(); });
    press(bar->projectButton());
    EXPECT_FALSE(barEnabledDuringWork);
    ASSERT_EQ(textures->count(), 1);
    const QImage texture = textures->last().at(0).value<QImage>();
    ASSERT_EQ(texture.size(), QSize(64, 48));
    // Texel (24, 24): u = 0.375, v = 0.5 -> base x = -0.5 -> scan u = 1/3 (orange);
    // texel (40, 24) -> base x = 0.5 -> scan u = 2/3 (blue); the corner lies
    // outside the layout and stays transparent.
    EXPECT_EQ(texture.pixelColor(24, 24), kOrange);
    EXPECT_EQ(texture.pixelColor(40, 24), kBlue);
    EXPECT_EQ(texture.pixel(2, 2), 0u);
    EXPECT_EQ(ready->last().at(0).toBool(), true);
    EXPECT_TRUE(bar->extrapolateButton()->isEnabled());
    EXPECT_TRUE(bar->exportButton()->isEnabled());
    EXPECT_EQ(bar->exportButton()->statusTip(), "Export texture as a separate file");
    EXPECT_FALSE(bar->outputSizeLabel()->isHidden());
    EXPECT_EQ(bar->outputSizeLabel()->text(), "Output size: <font color=#FFA500>64 x 48</font>");
    EXPECT_TRUE(widget->isEnabled());

    widget->updateWidget();
    QCoreApplication::processEvents();
    const QImage flat = view2D();
    const QImage solid = view3D();
    PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-projected");
    EXPECT_GT(pixelsLike(flat, kOrange), 200);
    EXPECT_GT(pixelsLike(flat, kBlue), 200);
    EXPECT_EQ(pixelsLike(flat, kGreen, 20), 0);
    EXPECT_GT(pixelsLike(solid, kOrange, 60), 200);
    EXPECT_GT(pixelsLike(solid, kBlue, 60), 200);
}

TEST_F(TexturePage, ExtrapolationFillsTheProjectedTextureAndRunsAgainOnItsResult)
{
    storeSettings(32, 32);
    buildPage();
    press(bar->projectButton());
    ASSERT_TRUE(isFullyTransparent(controller->currentTexture()) == false);
    EXPECT_GT(countNonOpaquePixels(controller->currentTexture()), 0);

    press(bar->extrapolateButton());
    ASSERT_EQ(textures->count(), 2);
    const QImage filled = textures->last().at(0).value<QImage>();
    EXPECT_EQ(countNonOpaquePixels(filled), 0);
    // Left of the layout the colour spreads from the orange side.
    EXPECT_GT(filled.pixelColor(1, 16).red(), 200);
    EXPECT_LT(filled.pixelColor(30, 16).red(), 60);
    EXPECT_EQ(errors->count(), 0);

    press(bar->extrapolateButton());
    ASSERT_EQ(textures->count(), 3);
    EXPECT_EQ(textures->last().at(0).value<QImage>(), filled); // nothing left to fill
}

TEST_F(TexturePage, FlaggedPolygonsGetNoTexelsAndShowGreen)
{
    storeSettings(32, 32);
    buildPage(QVector<bool>(4, true));
    PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-flagged");
    EXPECT_GT(pixelsLike(view2D(), kGreen, 20), 20);
    EXPECT_GT(pixelsLike(view3D(), QColor(0, 255, 128), 60), 200);

    press(bar->projectButton());
    EXPECT_TRUE(isFullyTransparent(controller->currentTexture()));
    EXPECT_EQ(ready->last().at(0).toBool(), false);
    EXPECT_FALSE(bar->extrapolateButton()->isEnabled());
    EXPECT_FALSE(bar->exportButton()->isEnabled());
    // The image is still sent on.
    EXPECT_EQ(textures->count(), 1);
}

TEST_F(TexturePage, FlagsOfAnotherPolygonCountFlagNothingInTheViewsOrTheProjection)
{
    // Three flags for four polygons: the views show nothing green, so the
    // projection must leave no polygon out either.
    storeSettings(64, 48);
    buildPage(QVector<bool>(3, true));
    EXPECT_EQ(pixelsLike(view2D(), kGreen, 20), 0);
    press(bar->projectButton());
    const QImage texture = controller->currentTexture();
    EXPECT_EQ(texture.pixelColor(24, 24), kOrange);
    EXPECT_EQ(texture.pixelColor(40, 24), kBlue);
}

TEST_F(TexturePage, RefusedProjectionKeepsTheTextureAndShowsWhy)
{
    storeSettings(32, 32);
    buildPage({}, false); // the scan carries no texture coordinates
    const QImage before = controller->currentTexture();
    press(bar->projectButton());
    EXPECT_EQ(textures->count(), 0);
    EXPECT_EQ(controller->currentTexture(), before);
    ASSERT_EQ(errors->count(), 1);
    EXPECT_TRUE(errors->last().at(0).toString().contains("texture coordinates"));
    EXPECT_EQ(ready->last().at(0).toBool(), false);
    EXPECT_TRUE(widget->isEnabled());
}

// The pop-up is clicked as a user clicks it, through the X server: the pop-up follows
// where the server's pointer is and closes, keeping its values, once the pointer has
// been in it and is beyond it, so the clicks go where the pointer goes.
TEST_F(TexturePage, SettingsDialogStartsAtTileZeroPresetsBothSidesAndStoresOnlyWhenAccepted)
{
    ASSERT_TRUE(user.isValid());
    storeSettings(64, 48, 3); // an offset accepted in an earlier run
    buildPage();
    EXPECT_EQ(controller->settings().uOffset, 0);
    QSignalSpy offsets(controller.get(), &PluginTextureController::uvOffsetChanged);

    PluginButton* preferences = bar->preferencesButton();
    const QPoint expectedCorner = preferences->mapToGlobal(QPoint(0, preferences->height() - 1));
    QPoint dialogPos;
    ASSERT_TRUE(inPopupOf(preferences, [&](PluginMenuDialog* popup) {
        auto* dialog = qobject_cast<PluginTextureSettingsDialog*>(popup);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), "Output Image Settings");
        dialogPos = dialog->pos();
        EXPECT_EQ(dialog->uOffsetSlider()->value(), 0);
        EXPECT_EQ(dialog->widthSlider()->value(), 64);
        user.click(kittest::centreOf(dialog->sizeButtons()[2])); // "4096"
        EXPECT_TRUE(kittest::waitFor([&] { return dialog->widthSlider()->value() == 4096; }));
        EXPECT_EQ(dialog->heightSlider()->value(), 4096);
        dialog->vOffsetSlider()->setValue(-2);
        dialog->updateSettings();
        QTest::keyClick(dialog, Qt::Key_Escape);
    }));
    // The menu dialog lifts itself by its band when shown (an opaque one has none).
    const QPoint band = VelmPlugin::PluginMenuDialog::translucencyAvailable() ? QPoint(40, 30) : QPoint();
    EXPECT_EQ(dialogPos, expectedCorner + QPoint(2, 2) - band);
    EXPECT_EQ(controller->settings().width, 64);
    EXPECT_EQ(controller->settings().vOffset, 0);
    EXPECT_EQ(widget->uvOffset(), QPoint(0, -2)); // the view keeps the last edit
    {
        std::unique_ptr<QSettings> store = openInstallationSettings();
        EXPECT_EQ(readTextureTransferSettings(*store).width, 64);
    }

    ASSERT_TRUE(inPopupOf(preferences, [&](PluginMenuDialog* popup) {
        auto* dialog = static_cast<PluginTextureSettingsDialog*>(popup);
        user.click(kittest::centreOf(dialog->sizeButtons()[0])); // "1024"
        EXPECT_TRUE(kittest::waitFor([&] { return dialog->widthSlider()->value() == 1024; }));
        dialog->uOffsetSlider()->setValue(1);
        dialog->updateSettings();
        dialog->accept();
    }));
    EXPECT_EQ(controller->settings().width, 1024);
    EXPECT_EQ(controller->settings().height, 1024);
    EXPECT_EQ(controller->settings().uOffset, 1);
    EXPECT_EQ(widget->uvOffset(), QPoint(1, 0));
    EXPECT_EQ(offsets.last().at(0).toInt(), 1);
    std::unique_ptr<QSettings> store = openInstallationSettings();
    const TextureTransferSettings stored = readTextureTransferSettings(*store);
    EXPECT_EQ(stored.width, 1024);
    EXPECT_EQ(stored.uOffset, 1);
}

// The Preferences pop-up closes as pop-ups do, driven as a user drives it: clicked
// open on its button, Escape closes it though the slider under the mouse has the
// focus (and stores nothing), and a second click on the button closes it as leaving
// it does (storing the edit) without the click's release opening it again.
TEST_F(TexturePage, PreferencesPopupClosesWithEscapeAndWithASecondClickOnItsButton)
{
    storeSettings(64, 48);
    buildPage();
    const QPoint onButton = bar->preferencesButton()->mapToGlobal(bar->preferencesButton()->rect().center());
    kittest::MenuDialogsShown shown(2);
    bool closedByEscape = false;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginTextureSettingsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
        QTest::mouseClick(dialog->sizeButtons()[0], Qt::LeftButton); // "1024"
        PluginSliderInt* width = dialog->widthSlider();
        QCursor::setPos(width->mapToGlobal(width->rect().center()));
        ASSERT_TRUE(kittest::waitFor([&] { return width->hasFocus(); }));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        closedByEscape = !dialog->isVisible();
    });
    kittest::clickAt(onButton);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(controller->settings().width, 64);

    bool closedByClick = false;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginTextureSettingsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->sizeButtons()[1], Qt::LeftButton); // "2048"
        // Back onto the button, over the band beside the frame.
        QCursor::setPos(onButton);
        ASSERT_TRUE(kittest::waitFor([&] { return kittest::windowTakingPress(onButton) == dialog->windowHandle(); }));
        const QString dir = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            kittest::screenPicture(widget->frameGeometry().united(dialog->frameGeometry()))
                .save(QDir(dir).filePath("texture-preferences-open.png"));
        kittest::clickAt(onButton);
        closedByClick = !dialog->isVisible();
    });
    kittest::clickAt(onButton);
    EXPECT_TRUE(closedByClick);
    EXPECT_EQ(controller->settings().width, 2048);
    ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(TexturePage, ExportWritesTheCurrentTextureWithTheChosenOptions)
{
    storeSettings(32, 32);
    buildPage();
    press(bar->projectButton());
    QTemporaryDir folder;
    const QString path = folder.filePath("out.png");
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<PluginTextureExportDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), "Export Texture");
        dialog->flipUBox()->setChecked(true);
        onNextModal([&](QWidget* fileModal) {
            auto* files = qobject_cast<QFileDialog*>(fileModal);
            ASSERT_NE(files, nullptr);
            files->selectFile(path);
            if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(path);
            static_cast<QDialog*>(files)->accept();
        });
        QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
        dialog->reject();
    });
    QTest::mouseClick(bar->exportButton(), Qt::LeftButton);
    const QImage written = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written, controller->currentTexture().mirrored(true, false).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(TexturePage, ProjectionOfTheShownSizeReachesThe3DViewToo)
{
    // The first texture the view shows is a blank of 100 x 100 texels: a
    // projection of that size is uploaded in place and must still dress the mesh.
    storeSettings(100, 100);
    buildPage();
    press(bar->projectButton());
    ASSERT_EQ(widget->shownImageSize(), QSize(100, 100));
    widget->updateWidget();
    QCoreApplication::processEvents();
    const QImage solid = view3D();
    EXPECT_GT(pixelsLike(solid, kOrange, 60), 200);
    EXPECT_GT(pixelsLike(solid, kBlue, 60), 200);
}

TEST_F(TexturePage, NewTextureOfAnotherSizeKeepsTheSameUvRegionInView)
{
    buildPage();
    Velm::VCamera2D* camera = widget->camera2D();
    camera->setCenter(QPointF(40, 30));
    camera->setZoom(2.0f);
    QImage same(100, 100, QImage::Format_ARGB32);
    same.fill(kOrange);
    widget->setNewTexture(same);
    EXPECT_EQ(camera->center(), QPointF(40, 30));
    EXPECT_FLOAT_EQ(camera->zoom(), 2.0f);
    EXPECT_EQ(geometry->texture(), widget->imageTexture());

    QImage larger(400, 200, QImage::Format_ARGB32);
    larger.fill(kBlue);
    widget->setNewTexture(larger);
    EXPECT_EQ(camera->center(), QPointF(160, 120));
    EXPECT_FLOAT_EQ(camera->zoom(), 0.5f);
    EXPECT_EQ(widget->shownImageSize(), QSize(400, 200));
    EXPECT_EQ(geometry->texture(), widget->imageTexture());
    widget->updateWidget();
    QCoreApplication::processEvents();
    EXPECT_GT(pixelsLike(view3D(), kBlue, 60), 200);

    // The geometry outlives the page and gets its own texture back.
    controller.reset();
    widget.reset();
    EXPECT_EQ(geometry->texture(), nullptr);
}

TEST_F(TexturePage, WireframeFlagHidesBothViewsWireframes)
{
    buildPage(QVector<bool>{true, false, false, false});
    const int greenBefore = pixelsLike(view2D(), kGreen, 20);
    EXPECT_GT(greenBefore, 0);
    PluginGLVisualParams params;
    params.setWireframeBase(false);
    params.setTextureBase(false); // not used by this page
    widget->onVisualParamsChange(params);
    QCoreApplication::processEvents();
    EXPECT_FALSE(widget->baseSurface()->wireframeVisible());
    EXPECT_FALSE(widget->flaggedSurface()->wireframeVisible());
    EXPECT_TRUE(widget->baseSurface()->textureEnabled());
    EXPECT_EQ(pixelsLike(view2D(), kGreen, 20), 0);
}

TEST_F(TexturePage, FitFramesTheLayoutTilesIn2DAndTheMeshIn3D)
{
    buildPage();
    // The layout lies in tile (0, 0); the shown image is 100 texels wide.
    Velm::VCamera2D* camera = widget->camera2D();
    const QSize size = widget->viewport2D()->size();
    EXPECT_FLOAT_EQ(camera->zoom(), std::min(size.width(), size.height()) / 100.0f);
    EXPECT_EQ(camera->center(), QPointF(50, 50));

    // Fit to view acts on the view under the mouse.
    camera->setZoom(7.0f);
    Velm::VCamera3D* camera3D = widget->camera3D();
    const QVector3D pivot = camera3D->pivot();
    camera3D->setPivot(pivot + QVector3D(3, 0, 0));
    QCursor::setPos(widget->viewport3D()->mapToGlobal(widget->viewport3D()->rect().center()));
    widget->fitToView();
    EXPECT_FLOAT_EQ(camera->zoom(), 7.0f);
    EXPECT_LT((camera3D->pivot() - pivot).length(), 1e-4f);
    QCursor::setPos(widget->viewport2D()->mapToGlobal(widget->viewport2D()->rect().center()));
    widget->fitToView();
    EXPECT_FLOAT_EQ(camera->zoom(), std::min(size.width(), size.height()) / 100.0f);
}

TEST(TextureBar, EveryLabelShowsWholeAtEveryScale)
{
    // Sizes as long as a texture's get, and a projection's output size shown too.
    auto makeBar = [] {
        auto* bar = new VelmPlugin::PluginTextureBar(QSize(16384, 16384));
        bar->onSizeChanged(QSize(16384, 16384));
        return bar;
    };
    EXPECT_EQ(kittest::clippedBarTexts(makeBar, "texture-bar").join(", ").toStdString(), "");
}

// The unit icosphere scaled by `radius` as a scan, its triangles turned inside out when asked.
GeometryStack2::GeomStackTriangulated sphereScan(float radius, bool inward)
{
    WrapTest::Mesh mesh = WrapTest::mapped(WrapTest::icosphere(2), [radius](const QVector3D& v) { return v * radius; });
    if (inward)
        for (int t = 0; t < mesh.triangles.size(); t += 3)
            std::swap(mesh.triangles[t + 1], mesh.triangles[t + 2]);
    return testsupport::triangleListMesh(mesh.vertices, mesh.triangles);
}

const char* const kUVWarning = "leave the UV square";
const char* const kInwardWarning = "faces point inward";

TEST_F(TexturePage, UVsOutsideTheSquareAreToldBeforeProjectingAndStayToldAfter)
{
    storeSettings(32, 32);
    buildPage();
    EXPECT_EQ(errorsWith(kUVWarning), 0); // the layout lies inside the square

    // A layout over u in [0, 2]: Project fills the first of its two tiles only.
    buildPage({}, true, [](QVector2D uv) { return QVector2D(uv.x() * 2.0f, uv.y()); });
    ASSERT_GE(errorsWith(kUVWarning), 1);
    EXPECT_TRUE(errors->last().value(0).toString().contains("2 tiles"))
        << errors->last().value(0).toString().toStdString();
    PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-uv-warning");
    const int told = errorsWith(kUVWarning);
    press(bar->projectButton());
    EXPECT_EQ(textures->count(), 1); // projected as usual
    EXPECT_GT(errorsWith(kUVWarning), told);
    EXPECT_EQ(controller->notice(), errors->last().value(0).toString());
}

// The number of texels with any alpha.
int filledTexels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// The base's layout lies in the middle of the square of U Offset 0 and V Offset 0
// (u, v in [0.25, 0.75]), the scan 0.3 above it. A projection that fills no texel
// says why in the error bar at once, not only when its texture cannot be exported;
// the notice before it already said which square Project fills.
TEST_F(TexturePage, AProjectionThatFillsNoTexelSaysWhy)
{
    struct Case
    {
        const char* name;
        int uOffset, vOffset;
        float distance; // 0: no limit
        bool filled;
        const char* notice; // before projecting
        const char* told;   // after
    };
    const Case cases[] = {
        {"the layout's square", 0, 0, 0.0f, true, "", ""},
        {"U Offset 1", 1, 0, 0.0f, false, "(u 1 to 2, v 0 to 1, chosen by U Offset and V Offset): none lie in it",
         "The projection filled no texel: no UVs of the base mesh lie in the UV square that U Offset and V Offset "
         "choose (u 1 to 2, v 0 to 1). The UVs lie in the square of U Offset 0 and V Offset 0."},
        {"U Offset -1", -1, 0, 0.0f, false, "(u -1 to 0, v 0 to 1,", "(u -1 to 0, v 0 to 1)."},
        {"V Offset 1", 0, 1, 0.0f, false, "(u 0 to 1, v -1 to 0,", "(u 0 to 1, v -1 to 0)."},
        {"a distance short of the scan", 0, 0, 0.1f, false, "",
         "The projection filled no texel: no ray along the base mesh's normals met the scan within the distance "
         "that Limit Distance sets."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSettings(32, 32);
        {
            std::unique_ptr<QSettings> store = openInstallationSettings();
            store->beginGroup("textureTransferSettings");
            store->setValue("LimitDistance", c.distance > 0.0f);
            store->setValue("Distance", c.distance > 0.0f ? c.distance : 10.0f);
            store->endGroup();
            store->sync();
        }
        buildPage();
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<PluginTextureSettingsDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->uOffsetSlider()->setValue(c.uOffset);
            dialog->vOffsetSlider()->setValue(c.vOffset);
            dialog->updateSettings();
            dialog->accept();
        });
        QTest::mouseClick(bar->preferencesButton(), Qt::LeftButton);
        ASSERT_EQ(controller->settings().uOffset, c.uOffset);
        ASSERT_EQ(controller->settings().vOffset, c.vOffset);
        EXPECT_EQ(controller->notice().isEmpty(), !*c.notice) << controller->notice().toStdString();
        EXPECT_TRUE(controller->notice().contains(c.notice)) << controller->notice().toStdString();

        press(bar->projectButton());
        ASSERT_EQ(textures->count(), 1);
        const int filled = filledTexels(textures->last().at(0).value<QImage>());
        EXPECT_EQ(filled > 0, c.filled) << filled;
        const QString shown = errors->isEmpty() ? QString() : errors->last().at(0).toString();
        if (*c.told) {
            EXPECT_TRUE(shown.contains(c.told)) << shown.toStdString();
            EXPECT_EQ(ready->last().at(0).toBool(), false);
        } else {
            EXPECT_FALSE(shown.contains("filled no texel")) << shown.toStdString();
        }
        if (c.uOffset == 1)
            PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-projection-filled-nothing");
    }
}

TEST_F(TexturePage, AnInwardFacingScanIsToldBeforeProjecting)
{
    struct Case
    {
        const char* name;
        GeometryStack2::GeomStackTriangulated scan;
        bool told;
    };
    const Case cases[] = {
        {"closed, outward", sphereScan(2.0f, false), false},
        {"closed, inward", sphereScan(2.0f, true), true},
        {"open grid above the base, outward", GeometryStack2::GeomStackTriangulated(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanOverride = c.scan;
        buildPage();
        EXPECT_EQ(errorsWith(kInwardWarning) > 0, c.told);
        EXPECT_EQ(controller->notice().contains(kInwardWarning), c.told);
        if (c.told)
            PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-inward-scan");
    }
}

TEST_F(TexturePage, The2DViewShowsTheImageInTheUnitSquareAndTheBackgroundAroundIt)
{
    storeSettings(32, 32);
    // The layout fills the whole square, its edges on u = 1 and v = 1.
    buildPage({}, true, [](QVector2D uv) { return uv; });
    press(bar->projectButton());
    ASSERT_EQ(textures->count(), 1);
    EXPECT_EQ(errorsWith(kUVWarning), 0);

    // Zoomed out to see the tiles around the square.
    Velm::VCamera2D* camera = widget->camera2D();
    camera->setZoom(camera->zoom() / 3.0f);
    widget->updateWidget();
    QCoreApplication::processEvents();
    const QImage view = view2D();
    PointPageTest::saveScreenshot(widget->grab().toImage(), "texture-page-unit-square");
    const QSize size = widget->viewport2D()->size();
    const float side = 32.0f; // the shown image's texels per UV unit
    auto pixelOfUV = [&](float u, float v) {
        return QPoint(qRound(size.width() / 2.0 + (u * side - camera->center().x()) * camera->zoom()),
                      qRound(size.height() / 2.0 - (v * side - camera->center().y()) * camera->zoom()));
    };
    const QColor background(49, 49, 49);
    struct Probe
    {
        float u, v;
        bool image;
    };
    // Inside: between the layout's wires (u, v = 0.5); outside: the three tiles an edge
    // coordinate of 1 used to bring in, and one beside the square.
    const Probe probes[] = {{0.25f, 0.3f, true}, {0.75f, 0.3f, true}, {1.5f, 0.3f, false},
                            {0.3f, 1.5f, false}, {1.5f, 1.5f, false}, {-0.5f, 0.3f, false}};
    for (const Probe& p : probes) {
        const QPoint pixel = pixelOfUV(p.u, p.v);
        ASSERT_TRUE(view.rect().contains(pixel)) << p.u << "," << p.v;
        const QColor c = view.pixelColor(pixel);
        SCOPED_TRACE(testing::Message() << "uv " << p.u << "," << p.v << " rgb " << c.red() << "," << c.green() << ","
                                        << c.blue());
        if (p.image)
            EXPECT_TRUE(std::abs(c.red() - kOrange.red()) < 40 || std::abs(c.blue() - kBlue.blue()) < 40);
        else
            EXPECT_LT(std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                          + std::abs(c.blue() - background.blue()),
                      12);
    }
}

} // namespace
