#pragma once
// The context widget of the texture page: the page bar above a splitter with
// the base mesh in a 3D viewport (left) and the texture laid over the base
// mesh's UV layout in a 2D viewport (right). The 2D view repeats the image in
// every UV tile that holds texture coordinates, draws the grid of tiles -10 to
// 10, the UV wireframe of the unflagged polygons in black and that of the
// flagged polygons (those the projection leaves out) in green; the 3D view
// shows the flagged polygons in green as well. Every new texture reaches both
// views: the 2D image, and the base mesh's shared geometry, whose texture the
// 3D view draws. The widget relays the bar's signals to the page controller.
//
// Ownership: owns its camera copy, both viewports, the 2D camera, both
// navigation contexts, both mesh displays, both image views, the image and
// background textures; borrows the base mesh and its shared GPU copy (which
// outlive it), the shared context and surface, and the bar (a child widget).
// The shared geometry is given the page's image texture; the widget gives
// the geometry its earlier texture back before deleting its own. Threads: GUI thread; every GL change
// makes the shared context current first. Failure: a null texture is ignored.

#include "bounds/VBoundingBox.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginGLVisualParams.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QVector>

class QSplitter;

namespace Velm {
class HGLGeom;
class VCamera2D;
class VContextNavigation2DZBrush;
class VGLImageRendererWire;
class VGLImageTexture;
class VGLSharedContext;
class VGLSharedGeometry;
class VGLTexture;
class VViewport;
} // namespace Velm

namespace VelmPlugin {

class PluginTextureBar;

class PluginTextureWidget : public PluginContextWidget
{
    Q_OBJECT

public:
    PluginTextureWidget(GeometryStack2::GeomStackTriangulated* basemesh, const QVector<bool>& flaggedPolygons,
                        Velm::VGLSharedGeometry* geometry, QOpenGLContext* context, QSurface* surface,
                        const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                        PluginTextureBar* bar, const QString& styleSheet, QWidget* parent = nullptr);
    ~PluginTextureWidget() override;

    PluginTextureBar* bar() const { return m_bar; }
    // For inspection.
    Velm::HGLViewport* viewport3D() const { return m_glViewport; }
    Velm::VViewport* viewport2D() const { return m_viewport2D; }
    Velm::VCamera2D* camera2D() const { return m_camera2D; }
    Velm::VCamera3D* camera3D() const { return m_camera; }
    Velm::HGLGeom* baseSurface() const { return m_baseSurface; }
    Velm::HGLGeom* flaggedSurface() const { return m_flaggedSurface; }
    Velm::VGLImageRendererWire* imageView() const { return m_imageView; }
    Velm::VGLImageRendererWire* flaggedImageView() const { return m_flaggedView; }
    Velm::VGLImageTexture* imageTexture() const { return m_imageTexture; }
    QSize shownImageSize() const { return m_imageSize; }
    Velm::VBoundingBox uvTileBox() const { return m_uvBox; }
    QPoint uvOffset() const { return m_uvOffset; }
    QSplitter* splitter() const { return m_splitter; }

public slots:
    void updateWidget() override;
    void fitToView() override;
    void onVisualParamsChange(PluginGLVisualParams params);
    void setNewTexture(QImage newTexture);
    void setUVOffset(int u, int v);
    void setAvailable(bool isEnabled);

signals:
    void projectClicked();
    void extrapolateClicked();
    void projectFinished(bool isReady);
    void openSettingsDialog(QPoint dialogPos);
    void openExportDialog(QPoint dialogPos);
    void targetSizeUpdated(QSize targetSize);

private:
    void fit3D();
    void fit2D();

    GeometryStack2::GeomStackTriangulated* m_basemesh = nullptr;
    Velm::VGLSharedGeometry* m_geometry = nullptr;
    Velm::VGLSharedContext* m_shared = nullptr;
    Velm::VGLImageTexture* m_originalTexture = nullptr; // the geometry's own, given back at the end
    QVector<bool> m_flaggedPolygons;
    PluginTextureBar* m_bar = nullptr;
    QSplitter* m_splitter = nullptr;

    Velm::VBoundingBox m_vertexBox;
    Velm::HGLGeom* m_baseSurface = nullptr;
    Velm::HGLGeom* m_flaggedSurface = nullptr;

    Velm::VCamera2D* m_camera2D = nullptr;
    Velm::VViewport* m_viewport2D = nullptr;
    Velm::VContextNavigation2DZBrush* m_navigation2D = nullptr;
    Velm::VGLImageRendererWire* m_imageView = nullptr;
    Velm::VGLImageRendererWire* m_flaggedView = nullptr;
    Velm::VGLImageTexture* m_imageTexture = nullptr;
    Velm::VGLTexture* m_background = nullptr;
    Velm::VBoundingBox m_uvBox;
    QSize m_imageSize = QSize(100, 100);
    QPoint m_uvOffset = QPoint(0, 0);

    PluginGLVisualParams m_visualParams;
};

} // namespace VelmPlugin
