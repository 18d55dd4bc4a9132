#pragma once
// The logic of the texture page: holds the scan's texture, the base mesh's
// current texture and the output settings; builds the two ray-tracer scenes
// once (the scan, and the base mesh's UV layout); projects the scan's texture
// onto the layout and fills the rest by the GPU extrapolation when the page
// asks; opens the output settings and export dialogs. Every new texture goes
// to the page widget and out through updateTexture (the mode controller hands
// it to the scene data, which saves it on Done). Flagged base polygons take
// no part in the projection; flags for another polygon count than the base
// mesh's flag nothing (warning), as in the page's view.
//
// The UV offsets start at 0 in every run (written to the store at
// construction); the other settings carry over from earlier runs.
//
// Ownership: owns both ray tracers; borrows the meshes and the page widget,
// which outlive it (the page container deletes the controller first).
// Threads: GUI thread; the projection waits in a local event loop while the
// thread pool works (the page is disabled meanwhile). cancelWork(), which the
// window's Cancel and close button reach, cancels the running projection
// through its token; so does an exit of the application during the wait. It
// then ends within a column of a tile, and the texture is kept, without a
// message. The extrapolation runs synchronously in its own context on the GUI
// thread, where no click is taken before it ends: it runs to its end.
// Failure: a projection that is refused or yields no image, and an
// extrapolation that fails, keep the current texture and show their message
// through the widget's error text (showError); a projection that leaves no
// opaque texel is not an error but keeps extrapolation and export disabled.
//
// Notices: a base mesh whose UVs leave the square the projection covers, and a
// scan that faces inward, are told in the error row from the start (when the
// page is shown or entered) and stay there after projections; the projection
// itself runs as usual. The UV notice follows the offsets of the settings.

#include "kit/PluginContextController.h"
#include "modules/texture/TextureTransferSettings.h"
#include "services/threads/CancelToken.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QVector>

#include <memory>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {
class VRayTracerEmbree;
}

namespace VelmPlugin {

class PluginTextureWidget;

class PluginTextureController : public PluginContextController
{
    Q_OBJECT

public:
    PluginTextureController(GeometryStack2::GeomStackTriangulated* basemesh,
                            GeometryStack2::GeomStackTriangulated* scan, const QVector<bool>& flaggedPolygons,
                            const QImage& sourceTexture, PluginTextureWidget* widget);
    ~PluginTextureController() override;

    QImage currentTexture() const { return m_texture; }
    // The notices about the two meshes, empty when there is nothing to say.
    QString notice() const;
    TextureTransferSettings settings() const { return m_settings; }
    // Cancels the running projection, if any; returns at once.
    void cancelWork();

public slots:
    void computeProject();
    void computeExtrapolate();
    void onOpenSettings(QPoint dialogPos);
    void onOpenExport(QPoint dialogPos);

signals:
    void transferStarted();
    void transferFinished();
    void projectFinished(bool isReady);
    void updateTexture(QImage newTexture);
    void targetSizeUpdated(QSize targetSize);
    void uvOffsetChanged(int u, int v);

private:
    // The per-triangle mask of the unflagged polygons, empty when none is flagged.
    QVector<bool> triangleMask() const;
    void showError(const QString& message);
    // Leaves the error row to the notices, or clears it when there are none.
    void clearError();
    void updateUVNotice();

    PluginTextureWidget* m_widget = nullptr;
    GeometryStack2::GeomStackTriangulated* m_basemesh = nullptr;
    GeometryStack2::GeomStackTriangulated* m_scan = nullptr;
    QVector<bool> m_flaggedPolygons;
    TextureTransferSettings m_settings;
    QImage m_sourceTexture;
    QImage m_texture;
    std::unique_ptr<Velm::VRayTracerEmbree> m_uvTracer;
    std::unique_ptr<Velm::VRayTracerEmbree> m_sourceTracer;
    Velm::CancelToken m_projectionCancel; // the latest projection's
    QString m_uvNotice;
    QString m_scanNotice;
};

} // namespace VelmPlugin
