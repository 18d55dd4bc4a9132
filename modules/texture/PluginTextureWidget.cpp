/*
 * Builds the page's two views of one base mesh and keeps them in step. The constructor makes the
 * 3D and 2D viewports, then the GL objects drawn in them, with a second display object in each
 * view for the flagged polygons. Afterwards changes arrive through slots: setNewTexture passes an
 * image to the 2D view and to the shared geometry, while setUVOffset and onVisualParamsChange
 * store a value, pass it on to the displays and end in updateWidget. Teardown detaches the
 * displays first, then restores the geometry's texture, then deletes.
 */
#include "modules/texture/PluginTextureWidget.h"

#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera2D.h"
#include "gl/VContextNavigation2DZBrush.h"
#include "gl/VGLImageRendererWire.h"
#include "gl/VGLImageTexture.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "gl/VGLTexture.h"
#include "gl/VViewport.h"
#include "kit/PageView.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MaskUtils.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/TextureUVLayout.h"
#include "services/uiscale/UiScale.h"

#include <QCursor>
#include <QDebug>
#include <QSplitter>

static void initTexturePageResources()
{
    // Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace;
    // that is why this helper stands before VelmPlugin opens.
    Q_INIT_RESOURCE(TexturePage);
}

namespace VelmPlugin {

namespace {

const QColor kFlaggedSurface(0, 255, 128);
// Used for the flagged wireframe in both views, so a polygon can be matched between the UV layout
// and the mesh.
const QColor kFlaggedWire(0, 204, 105);

// One flag per base polygon: a list of another length counts as no flags.
QVector<bool> polygonFlags(const GeometryStack2::GeomStackTriangulated& mesh, const QVector<bool>& flags)
{
    // The result has exactly one entry per polygon, which lets the constructor invert it and use
    // it as a selection without further length checks.
    const int polygons = mesh.polygonCount();
    if (flags.size() == polygons)
        return flags;
    // An empty list is the ordinary way to say that nothing is flagged, so only a list of a wrong,
    // non-zero length is logged.
    if (!flags.isEmpty())
        qWarning() << "Texture view: polygon flags for" << flags.size() << "polygons, the base mesh has" << polygons
                   << "; no polygon is flagged";
    return QVector<bool>(polygons, false);
}

} // namespace

PluginTextureWidget::PluginTextureWidget(GeometryStack2::GeomStackTriangulated* basemesh,
                                         const QVector<bool>& flaggedPolygons, Velm::VGLSharedGeometry* geometry,
                                         QOpenGLContext* context, QSurface* surface,
                                         const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                                         PluginTextureBar* bar, const QString& styleSheet, QWidget* parent)
    : PluginContextWidget(context, surface, parent), m_basemesh(basemesh), m_geometry(geometry),
      m_shared(viewportFactory.sharedContext()), m_originalTexture(geometry->texture()),
      m_flaggedPolygons(polygonFlags(*basemesh, flaggedPolygons)), m_bar(bar)
{
    initTexturePageResources();
    setTitle(QStringLiteral("Texture Transfer"));
    setStyleSheet(styleSheet);

    // 3D view.
    createView(viewportFactory, camera, *basemesh);
    // fit3D reads this box, so it has to be filled before the call below.
    m_vertexBox = Velm::VBoundingBox(basemesh->vertices);
    fit3D();

    // 2D view.
    m_camera2D = new Velm::VCamera2D(QPointF(0, 0), 1.0f);
    m_viewport2D = new Velm::VViewport(m_camera2D);
    m_viewport2D->setBackgroundColor(QColor(49, 49, 49));
    m_navigation2D = new Velm::VContextNavigation2DZBrush(m_viewport2D, m_camera2D);

    // The bar's four requests are passed on signal to signal. The last two connections run the
    // other way: whoever emits targetSizeUpdated or projectFinished on this widget reaches the bar
    // through it.
    connect(m_bar, &PluginTextureBar::projectClicked, this, &PluginTextureWidget::projectClicked);
    connect(m_bar, &PluginTextureBar::extrapolateClicked, this, &PluginTextureWidget::extrapolateClicked);
    connect(m_bar, &PluginTextureBar::openSettingsDialog, this, &PluginTextureWidget::openSettingsDialog);
    connect(m_bar, &PluginTextureBar::openExportDialog, this, &PluginTextureWidget::openExportDialog);
    connect(this, &PluginTextureWidget::targetSizeUpdated, m_bar, &PluginTextureBar::onSizeChanged);
    connect(this, &PluginTextureWidget::projectFinished, m_bar, &PluginTextureBar::projectFinished);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->addWidget(m_glViewport);
    m_splitter->addWidget(m_viewport2D);
    // Equal values give each view half the width; QSplitter scales them to the space it really
    // has.
    m_splitter->setSizes({100, 100});
    setPageLayout(m_bar, m_splitter);

    makeCurrent();
    using namespace TextureUVLayout;
    const TextureUVLayout::Lines grid = tileGrid();
    const QVector<QPoint> tiles = occupiedTiles(*basemesh);

    m_imageView = new Velm::VGLImageRendererWire;
    // The inverted mask leaves the flagged polygons out of the black wireframe; m_flaggedView
    // draws them below, so no polygon is in both.
    const TextureUVLayout::Lines freeWire = uvWireframe(*basemesh, GeometryStack2::invertMask(m_flaggedPolygons));
    m_imageView->setWireframe(freeWire.vertices, freeWire.indices);
    m_imageView->setTileWireframes(tiles);
    m_imageView->setGrid(grid.vertices, grid.indices);
    m_imageView->setWireColor(Qt::black);
    m_imageView->setFrameColor(Qt::white);
    // A transparent placeholder of the default 100 x 100 size, so that the 2D view has a texture
    // and a scale before the first projection. The shared geometry keeps its own texture until
    // setNewTexture is called.
    QImage blank(m_imageSize, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    m_imageTexture = new Velm::VGLImageTexture(blank, m_shared);
    m_imageView->setImage(m_imageSize, m_imageTexture->texture());
    makeCurrent();
    // GL_REPEAT lets the small background picture tile beyond its own edges.
    m_background =
        new Velm::VGLTexture(QImage(QStringLiteral(":/PluginTextureTransfer/Background.png")), GL_LINEAR, GL_REPEAT);
    m_imageView->setBackground(QSize(16, 16), m_background);
    m_imageView->setUVOffset(m_uvOffset);

    m_flaggedView = new Velm::VGLImageRendererWire;
    const TextureUVLayout::Lines flaggedWire = uvWireframe(*basemesh, m_flaggedPolygons);
    m_flaggedView->setWireframe(flaggedWire.vertices, flaggedWire.indices);
    m_flaggedView->setWireColor(kFlaggedWire);
    // This view gets the image's size but no image: the size puts its wireframe on the same scale
    // as the one in m_imageView. Both must change together, as setNewTexture does.
    m_flaggedView->setImageSize(m_imageSize);
    m_flaggedView->setUVOffset(m_uvOffset);

    m_uvBox = TextureUVLayout::uvTileBox(basemesh->texCoords);
    m_viewport2D->addObject(m_imageView, 0);
    m_viewport2D->addObject(m_flaggedView, 0);
    // fit2D divides by the layout's extent and reads the viewport's width and height, which the
    // layout has settled only once the window is shown; fitting here in the constructor would use
    // provisional sizes.
    connect(this, &PluginContextWidget::windowShown, this, [this] {
        fit2D();
        updateWidget();
    });

    // Both displays draw the same shared geometry, so a texture set on it concerns both; they
    // differ in polygon selection and colours.
    m_baseSurface = new Velm::HGLGeom(m_geometry, m_shared);
    m_flaggedSurface = new Velm::HGLGeom(m_geometry, m_shared);
    m_flaggedSurface->setPolygonSelection(m_flaggedPolygons);
    m_flaggedSurface->setColor(kFlaggedSurface);
    m_flaggedSurface->setWireframeColor(kFlaggedWire);
    m_glViewport->addGeom(m_flaggedSurface);
    m_glViewport->addGeom(m_baseSurface);

    // Comes last because it touches all four display objects and ends in a repaint.
    onVisualParamsChange(m_visualParams);
}

PluginTextureWidget::~PluginTextureWidget()
{
    makeCurrent();
    // The viewports must let go of the objects before these are deleted, and the viewports
    // themselves go last.
    m_viewport2D->removeObject(m_imageView, 0);
    m_viewport2D->removeObject(m_flaggedView, 0);
    m_glViewport->removeGeom(m_baseSurface);
    m_glViewport->removeGeom(m_flaggedSurface);
    delete m_baseSurface;
    delete m_flaggedSurface;
    makeCurrent();
    delete m_imageView;
    delete m_flaggedView;
    delete m_background;
    // The geometry outlives this widget and must not keep a pointer to the texture deleted next.
    // The test leaves alone a texture that someone else has set meanwhile.
    if (m_geometry->texture() == m_imageTexture)
        m_geometry->setTexture(m_originalTexture);
    delete m_imageTexture;
    deleteView();
    PageView::deleteView(m_navigation2D, m_viewport2D, m_camera2D);
}

void PluginTextureWidget::fit3D()
{
    fitViewToBox(m_vertexBox.transformed(QMatrix4x4()));
}

// Zoom is chosen so that the tighter direction fits. A layout of 2 x 1 tiles in an 800 x 600
// viewport with an image 100 wide gives min(400, 600) / 100 = 4, and the centre (1, 0.5) becomes
// (100, 50) in image pixels.
void PluginTextureWidget::fit2D()
{
    const float vw = float(m_viewport2D->width());
    const float vh = float(m_viewport2D->height());
    // A layout without extent (no texture coordinates) is framed as one tile.
    const float bw = m_uvBox.size().x() > 0.0f ? m_uvBox.size().x() : 1.0f;
    const float bh = m_uvBox.size().y() > 0.0f ? m_uvBox.size().y() : 1.0f;
    const float iw = float(m_imageSize.width());
    const float zoom = std::min(vw / bw, vh / bh) / iw;
    // A viewport that has no size yet gives zoom 0; the camera then keeps its earlier zoom.
    if (zoom > 0.0f)
        m_camera2D->setZoom(zoom);
    const QVector3D centre = m_uvBox.center();
    m_camera2D->setCenter(QPointF(double(centre.x()) * iw, double(centre.y()) * iw));
    m_viewport2D->update();
}

// The view under the mouse pointer is fitted; a pointer anywhere outside the 2D view means the 3D
// one.
void PluginTextureWidget::fitToView()
{
    const bool over2D = m_viewport2D->rect().contains(m_viewport2D->mapFromGlobal(QCursor::pos()));
    if (over2D && m_viewport2D->isVisible())
        fit2D();
    else
        fit3D();
}

void PluginTextureWidget::updateWidget()
{
    makeCurrent();
    m_glViewport->update();
    m_viewport2D->update();
}

void PluginTextureWidget::onVisualParamsChange(PluginGLVisualParams params)
{
    m_visualParams = params;
    makeCurrent();
    m_imageView->setWireframeVisible(params.wireframeBase());
    m_flaggedView->setWireframeVisible(params.wireframeBase());
    m_baseSurface->setWireframeVisible(params.wireframeBase());
    m_flaggedSurface->setWireframeVisible(params.wireframeBase());
    m_baseSurface->setLightingEnabled(params.lightningBase());
    m_flaggedSurface->setLightingEnabled(params.lightningBase());
    updateWidget();
}

void PluginTextureWidget::setUVOffset(int u, int v)
{
    m_uvOffset = QPoint(u, v);
    m_imageView->setUVOffset(m_uvOffset);
    m_flaggedView->setUVOffset(m_uvOffset);
    updateWidget();
}

void PluginTextureWidget::setAvailable(bool isEnabled)
{
    // Enabling a parent in Qt does not enable a child that was disabled by itself, so the bar's
    // own state is set along with the widget's.
    m_bar->setEnabled(isEnabled);
    setEnabled(isEnabled);
}

void PluginTextureWidget::setNewTexture(QImage newTexture)
{
    if (newTexture.isNull())
        return;
    makeCurrent();
    // An image of the shown size reuses the texture object, so pointers to it stay valid and the
    // camera need not move. Any other size takes the branch below, which replaces the object.
    if (newTexture.size() == m_imageSize && m_imageTexture && m_imageTexture->texture()) {
        m_imageTexture->texture()->setImage(newTexture);
        if (m_geometry->texture() != m_imageTexture) {
            // The mesh displays still draw the geometry's earlier texture.
            m_geometry->setTexture(m_imageTexture);
            m_baseSurface->updateTexture();
            m_flaggedSurface->updateTexture();
            onVisualParamsChange(m_visualParams);
        }
    } else {
        if (m_imageTexture) {
            // The image view and the geometry both refer to the old texture, so each drops it
            // before the delete.
            m_imageView->clearImage();
            if (m_geometry->texture() == m_imageTexture)
                m_geometry->setTexture(nullptr);
            delete m_imageTexture;
            m_imageTexture = nullptr;
        }
        makeCurrent();
        m_imageTexture = new Velm::VGLImageTexture(newTexture, m_shared);
        m_geometry->setTexture(m_imageTexture);
        makeCurrent();
        m_baseSurface->updateTexture();
        m_flaggedSurface->updateTexture();
        onVisualParamsChange(m_visualParams);
        // Keeps the same part of the layout on screen although the image's pixel grid changed.
        // From 100 to 1024 wide, s is 10.24: a centre at 50 moves to 512 and a zoom of 6 becomes
        // about 0.59. It needs the old m_imageSize, so that is overwritten only afterwards.
        const double s = double(newTexture.width()) / double(m_imageSize.width());
        m_camera2D->setCenter(m_camera2D->center() * s);
        m_camera2D->setZoom(float(m_camera2D->zoom() / s));
        m_imageSize = newTexture.size();
    }
    makeCurrent();
    // Needed on both paths: after a replacement the view has no image since clearImage, and
    // m_imageSize is up to date only here.
    m_imageView->setImage(m_imageSize, m_imageTexture->texture());
    m_flaggedView->setImageSize(m_imageSize);
    updateWidget();
}

} // namespace VelmPlugin
