#pragma once
// The texture page as its container builds it (bar, widget, controller) over a flat base
// and a scan above it whose texture is orange left and blue right, for the page's widget
// tests.
#include "tests/modules/MeshPageFixture.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XServerUser.h"

#include "kit/KitResources.h"
#include "kit/PluginButton.h"
#include "kit/PluginMenuDialog.h"
#include "kit/PluginSettings.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"
#include "services/uiscale/UiScale.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QVector2D>

#include <functional>
#include <memory>

namespace PageTest {

class TexturePageFixture : public MeshPageFixture
{
protected:
    void TearDown() override
    {
        controller.reset();
        widget.reset();
        geometry.reset();
        MeshPageFixture::TearDown();
    }

    // The size of the texture the page makes and the first UV tile's u.
    static void storeSettings(int width, int height, int uOffset = 0)
    {
        std::unique_ptr<QSettings> store = VelmPlugin::openInstallationSettings();
        store->beginGroup("textureTransferSettings");
        store->setValue("Width", width);
        store->setValue("Height", height);
        store->setValue("UOffset", uOffset);
        store->endGroup();
        store->sync();
    }

    // Base: the square [-1, 1]^2 at z = 0 whose layout fills the middle of UV tile
    // (0, 0) (u, v in [0.25, 0.75]); scan: [-1.5, 1.5]^2 at z = 0.3, layout over the
    // whole tile, its texture orange left and blue right. `layout` replaces the base's
    // layout (u, v in [0, 1] over the square) when given; `scanOverride` replaces the
    // scan when it has vertices. A page built before goes first, in the order the
    // container deletes it. The page is not shown yet; `textures` counts what it sends.
    void makePage(const QVector<bool>& flags = {}, bool scanTexCoords = true,
                  const std::function<QVector2D(QVector2D)>& layout = {})
    {
        controller.reset();
        widget.reset();
        geometry.reset();
        base = GLTest::gridMesh(
            2, 1.0f, [](float, float) { return 0.0f; }, true);
        for (QVector2D& uv : base.texCoords)
            uv = layout ? layout(uv) : uv * 0.5f + QVector2D(0.25f, 0.25f);
        scan = scanOverride.vertices.isEmpty() ? GLTest::gridMesh(
                   2, 1.5f, [](float, float) { return 0.3f; }, scanTexCoords)
                                               : scanOverride;
        scanTexture = QImage(32, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                scanTexture.setPixelColor(x, y, x < 16 ? QColor(255, 128, 0) : QColor(0, 64, 255));

        geometry = std::make_unique<Velm::VGLSharedGeometry>(base, shared());
        static const bool fonts = VelmPlugin::installApplicationFonts();
        Q_UNUSED(fonts);
        bar = new VelmPlugin::PluginTextureBar(scanTexture.size());
        widget = std::make_unique<VelmPlugin::PluginTextureWidget>(
            &base, flags, geometry.get(), shared()->context(), shared()->surface(), factory(), camera(), bar,
            dpiScaleStyleSheet(VelmPlugin::applicationStyleSheet()));
        controller =
            std::make_unique<VelmPlugin::PluginTextureController>(&base, &scan, flags, scanTexture, widget.get());
        textures = std::make_unique<QSignalSpy>(controller.get(), &VelmPlugin::PluginTextureController::updateTexture);
    }

    // Clicks `opener` through the X server and runs `act` on the pop-up it opens, once
    // the pop-up is the active window, from inside the pop-up's loop (a pop-up `act`
    // leaves open is then rejected); answers once the pop-up has closed.
    bool inPopupOf(VelmPlugin::PluginButton* opener, const std::function<void(VelmPlugin::PluginMenuDialog*)>& act)
    {
        bool ran = false;
        PointPageTest::onNextModal([&](QWidget* modal) {
            ran = true;
            auto* dialog = qobject_cast<VelmPlugin::PluginMenuDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(kittest::waitFor([&] { return QApplication::activeWindow() == dialog; }));
            act(dialog);
        });
        user.click(kittest::centreOf(opener));
        return kittest::waitFor([&] { return ran && !QApplication::activeModalWidget(); }, 20000);
    }

    kittest::XServerUser user;
    GeometryStack2::GeomStackTriangulated base, scan, scanOverride;
    QImage scanTexture;
    std::unique_ptr<Velm::VGLSharedGeometry> geometry;
    VelmPlugin::PluginTextureBar* bar = nullptr;
    std::unique_ptr<VelmPlugin::PluginTextureWidget> widget;
    std::unique_ptr<VelmPlugin::PluginTextureController> controller;
    std::unique_ptr<QSignalSpy> textures;
};

} // namespace PageTest
