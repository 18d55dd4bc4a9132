/*
 * Draws the wrapping page's base mesh, scan, markers and nodes in one viewport and keeps them in
 * step with the data its slots receive. The base surface and the overlay share one geometry and
 * are told apart by two disjoint polygon masks, which setSelectionBasemesh fills together. New
 * positions arrive through the override slots and the alignment through setTransform. The current
 * vertices, shown polygons, transform and scan box are also held here, because fitToView builds
 * its framing box from them rather than from the GL objects.
 */
#include "modules/wrapping/PluginWrappingWidget.h"

#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VContextNavigation2WithGeom.h"
#include "gl/VGLDots.h"
#include "gl/VGLFontGlyphs.h"
#include "gl/VGLGlyphAtlas.h"
#include "gl/VGLLabel.h"
#include "gl/VGLLabels.h"
#include "gl/VGLPoints.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "kit/PageView.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MaskUtils.h"
#include "modules/wrapping/PluginWrappingBar.h"
#include "wrapping/WrappingPart.h"

// Stays at global scope because Q_INIT_RESOURCE declares an external function and does not work
// inside a namespace.
static void initWrappingMarkerResources()
{
    Q_INIT_RESOURCE(WrappingMarkers);
}

namespace VelmPlugin {

namespace {

QImage markerImage(const char* path)
{
    // The resources must be registered before the lookup: a ":/" path that is not registered gives
    // a null image.
    initWrappingMarkerResources();
    return QImage(QString::fromLatin1(path));
}

// A point that is not on the mesh's triangles is skipped before its position is computed, so the
// result can be shorter than the input: three points with one off the mesh give two positions. The
// marker counts that setRigidEnabled compares are those of the shortened lists.
QVector<QVector3D> positionsOf(const QVector<Velm::VPointOnTriangle>& points,
                               const GeometryStack2::GeomStackTriangulated& mesh)
{
    QVector<QVector3D> positions;
    for (const Velm::VPointOnTriangle& point : points)
        if (point.isOn(mesh.triangleVertexIndices))
            positions.append(point.position(mesh.vertices, mesh.triangleVertexIndices));
    return positions;
}

} // namespace

// The order of the steps matters: the view must exist before it is framed and laid out, the base
// surface and the overlay before the first selection, and both marker sets before setRigidEnabled
// counts them. All polygons start as shown, so the first framing covers the whole base mesh.
PluginWrappingWidget::PluginWrappingWidget(GeometryStack2::GeomStackTriangulated* basemesh,
                                           GeometryStack2::GeomStackTriangulated* scan,
                                           const QVector<Velm::VPointOnTriangle>& pointsFloating,
                                           const QVector<Velm::VPointOnTriangle>& pointsFixed,
                                           const QVector<bool>& flaggedPolygons, Velm::VGLSharedGeometry* baseGeometry,
                                           Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context,
                                           QSurface* surface, const Velm::HGLViewportFactory& viewportFactory,
                                           const Velm::VCamera3D& camera, PluginWrappingButtons* /*buttons*/,
                                           PluginWrappingBar* bar, const QString& styleSheet, QWidget* parent)
    : PluginContextWidget(context, surface, parent),
      m_flaggedPolygons(Wrapping::polygonFlagsOf(*basemesh, flaggedPolygons, "Wrapping view")), m_bar(bar),
      m_basemesh(basemesh), m_baseVertices(basemesh->vertices), m_shownPolygons(basemesh->polygonCount(), true)
{
    setTitle(tr("Wrapping"));
    setStyleSheet(styleSheet);

    createView(viewportFactory, camera, *basemesh);

    // Computed once, since no method here gives the scan new vertices or a transform.
    m_scanBox = Velm::VBoundingBox(scan->vertices);
    fitToView();

    connect(m_bar, &PluginWrappingBar::rigidChecked, this, &PluginWrappingWidget::rigidChecked);
    connect(m_bar, &PluginWrappingBar::scaleChecked, this, &PluginWrappingWidget::scaleChecked);
    connect(m_bar, &PluginWrappingBar::openPresetDialog, this, &PluginWrappingWidget::openPresetDialog);
    connect(m_bar, &PluginWrappingBar::zuveComputePressed, this, &PluginWrappingWidget::computeClicked);
    // This connection runs the other way, from the view to the bar, so that the result of
    // setRigidEnabled reaches the alignment buttons.
    connect(this, &PluginWrappingWidget::rigidEnable, m_bar, &PluginWrappingBar::setAlignmentEnabled);

    setPageLayout(m_bar, m_glViewport);

    makeCurrent();
    const QFont font(QStringLiteral("Arial"), 10, QFont::Bold, false);
    const Velm::VGLFontGlyphs glyphs(font, Velm::printableAsciiCharacters(), 10);
    // One atlas serves both label sets, so it is built before them and deleted after them.
    m_atlas = new Velm::VGLGlyphAtlas(glyphs, 2, Qt::white, Qt::black);

    m_floatingMarkers = new Velm::VGLPoints({markerImage(":/HGLPoints/Images/PointPressed.png")}, false);
    m_floatingMarkers->setModelMatrix(m_transform);
    m_floatingLabels = new Velm::VGLLabels(m_atlas, {}, false);
    m_floatingLabels->setOffset(QPoint(5, 0));
    m_floatingLabels->setModelMatrix(m_transform);
    showPoints(m_floatingMarkers, m_floatingLabels, positionsOf(pointsFloating, *basemesh));

    m_nodes = new Velm::VGLDots;
    m_nodes->setModelMatrix(m_transform);
    m_nodes->setColor(Qt::white);
    m_nodes->setPointSize(2.0f);

    Velm::VGLSharedContext* shared = viewportFactory.sharedContext();
    m_baseSurface = new Velm::HGLGeom(baseGeometry, shared);
    m_baseSurface->setOpacity(0.65f);
    m_freePolygons = new Velm::HGLGeom(baseGeometry, shared);
    m_freePolygons->setOpacity(0.5f);
    m_freePolygons->setColor(QColor(0, 255, 128, 255));
    m_glViewport->addObject(m_baseSurface, 1);
    m_glViewport->addObject(m_freePolygons, 1);
    // Until the controller's first selection, the flagged polygons stand for it.
    setSelectionBasemesh(basemesh, m_flaggedPolygons);
    m_glViewport->addObject(m_floatingMarkers, 1);
    m_glViewport->addObject(m_floatingLabels, 1);
    m_glViewport->addObject(m_nodes, 1);

    m_fixedMarkers = new Velm::VGLPoints({markerImage(":/HGLPoints/Images/PointYellow.png")}, false);
    m_fixedLabels = new Velm::VGLLabels(m_atlas, {}, false);
    m_fixedLabels->setOffset(QPoint(5, 0));
    // These positions come from the scan's own vertices, so unlike the floating markers they get
    // no model matrix.
    showPoints(m_fixedMarkers, m_fixedLabels, positionsOf(pointsFixed, *scan));
    m_glViewport->addObject(m_fixedMarkers, 1);
    m_glViewport->addObject(m_fixedLabels, 1);

    m_scanSurface = new Velm::HGLGeom(scanGeometry, shared);
    m_scanSurface->setColor(QColor(220, 220, 220, 255));
    m_glViewport->addGeom(m_scanSurface);

    connect(this, &PluginContextWidget::enter, this, &PluginWrappingWidget::onEnter);
    connect(this, &PluginContextWidget::leave, this, &PluginWrappingWidget::onLeave);
    // Comes last because it reads both marker counts and needs the connection to the bar; it sets
    // the bar's initial state.
    setRigidEnabled(true);
}

// The context is made current before any GL object is deleted. Each object leaves the viewport
// before its deletion, so the viewport never holds a dangling pointer, and the view itself goes
// last because the removals still use it.
PluginWrappingWidget::~PluginWrappingWidget()
{
    makeCurrent();
    m_glViewport->removeObject(m_baseSurface, 1);
    m_glViewport->removeObject(m_freePolygons, 1);
    m_glViewport->removeObject(m_floatingMarkers, 1);
    m_glViewport->removeObject(m_floatingLabels, 1);
    m_glViewport->removeObject(m_nodes, 1);
    m_glViewport->removeObject(m_fixedMarkers, 1);
    m_glViewport->removeObject(m_fixedLabels, 1);
    m_glViewport->removeGeom(m_scanSurface);
    delete m_baseSurface;
    delete m_freePolygons;
    delete m_scanSurface;
    delete m_floatingMarkers;
    delete m_floatingLabels;
    delete m_fixedMarkers;
    delete m_fixedLabels;
    delete m_nodes;
    delete m_atlas;
    deleteView();
}

void PluginWrappingWidget::setLocked(bool locked)
{
    m_bar->setEnabled(!locked);
}

// Replaces the markers and their numbers together so that they cannot drift apart. The image index
// is 0 for each marker because both sets are built with a single image. The caller must have made
// the context current.
void PluginWrappingWidget::showPoints(Velm::VGLPoints* markers, Velm::VGLLabels* labels,
                                      const QVector<QVector3D>& positions)
{
    markers->setPoints(positions, QVector<int>(positions.size(), 0));
    labels->clear();
    labels->setLabels(Velm::numberedLabels(positions, Qt::white));
}

// The marker counts may change here but rigidEnable is not emitted; setRigidEnabled has to be
// called afterwards for the new counts to be judged.
void PluginWrappingWidget::updatePoints(QVector<QVector3D> pointsFloating3D, QVector<QVector3D> pointsFixed3D)
{
    makeCurrent();
    showPoints(m_floatingMarkers, m_floatingLabels, pointsFloating3D);
    showPoints(m_fixedMarkers, m_fixedLabels, pointsFixed3D);
}

void PluginWrappingWidget::overrideVerticesAndNodes(QVector<QVector3D> vertices, QVector<QVector3D> points3D,
                                                    QVector<QVector3D> nodes)
{
    makeCurrent();
    // The copy used for framing follows only when the surface accepts the vertices, so the framing
    // box keeps matching what is drawn.
    if (m_baseSurface->setVertices(vertices))
        m_baseVertices = vertices;
    m_freePolygons->setVertices(vertices);
    // Moving the existing nodes is tried first; when that is refused, the whole node set is
    // replaced.
    if (!m_nodes->updatePositions(nodes))
        m_nodes->setPoints(nodes);
    showPoints(m_floatingMarkers, m_floatingLabels, points3D);
    m_glViewport->update();
}

// Moves the overlay and the geometry used for picking. The base surface and m_baseVertices stay as
// they are, so the framing box does not change.
void PluginWrappingWidget::overrideVerticesFreePoly(QVector<QVector3D> vertices)
{
    makeCurrent();
    m_freePolygons->setVertices(vertices);
    m_navigation->setVertices(vertices);
    m_glViewport->update();
}

void PluginWrappingWidget::setSelectionBasemesh(GeometryStack2::GeomStackTriangulated* /*geom*/,
                                                QVector<bool> isPolygonSelected)
{
    const int count = m_flaggedPolygons.size();
    // Fewer flags than polygons would make the loop below read past the end. A longer list is
    // accepted, and only its first count flags are used.
    if (isPolygonSelected.size() < count) {
        qWarning("Wrapping view: a selection of %d flags for %d polygons refused", isPolygonSelected.size(), count);
        return;
    }
    // Splits the selection into two masks that never overlap. With flagged {1, 0, 1} and selected
    // {1, 1, 0}, excluded becomes {1, 0, 0} and fitted {0, 1, 0}; the third polygon is in neither
    // mask and is not drawn.
    QVector<bool> excluded(count);
    QVector<bool> fitted(count);
    for (int i = 0; i < count; ++i) {
        excluded[i] = m_flaggedPolygons[i] && isPolygonSelected[i];
        fitted[i] = !excluded[i] && isPolygonSelected[i];
    }
    makeCurrent();
    m_baseSurface->setPolygonSelection(fitted);
    m_freePolygons->setPolygonSelection(excluded);
    // A press on a hidden component would otherwise take the place of the empty
    // background there: it would move the rotation centre instead of turning the view.
    const QVector<bool> shown = isPolygonSelected.mid(0, count);
    // Picking works on triangles, so each triangle takes the flag of the polygon it belongs to:
    // both triangles of a hidden quad are masked out.
    m_navigation->setTriangleMask(GeometryStack2::gatherMask(shown, m_basemesh->trianglePolygonIndices));
    // Repeating the same selection leaves the camera alone; only a real change of the shown
    // polygons frames the view again.
    if (shown != m_shownPolygons) {
        m_shownPolygons = shown;
        frameWhenShown();
    }
}

// Everything that belongs to the base mesh must get the same matrix, the navigation included, or a
// press would hit the mesh where it is not drawn. The camera is not reframed, so the view does not
// jump when the alignment changes.
void PluginWrappingWidget::setTransform(QMatrix4x4 pTransform)
{
    m_transform = pTransform;
    m_baseSurface->setModelMatrix(m_transform);
    m_freePolygons->setModelMatrix(m_transform);
    m_nodes->setModelMatrix(m_transform);
    m_floatingLabels->setModelMatrix(m_transform);
    m_floatingMarkers->setModelMatrix(m_transform);
    m_navigation->setTransform(m_transform);
    updateWidget();
}

void PluginWrappingWidget::setRigidEnabled(bool isEnabled)
{
    // Call this after the markers are set, since it counts what is displayed: 4 and 4 allow the
    // alignment, while 4 and 3 or 2 and 2 do not.
    const int floating = m_floatingMarkers->count();
    const int fixed = m_fixedMarkers->count();
    emit rigidEnable(isEnabled && floating == fixed && floating > 2 && fixed > 2);
}

void PluginWrappingWidget::onVisualParamsChange(PluginGLVisualParams params)
{
    makeCurrent();
    m_baseSurface->setLightingEnabled(params.lightningBase());
    m_baseSurface->setTextureEnabled(params.textureBase());
    m_freePolygons->setLightingEnabled(params.lightningBase());
    m_freePolygons->setTextureEnabled(params.textureScan());
    PageView::applyScanParams(m_scanSurface, params);
    updateWidget();
}

void PluginWrappingWidget::updateWidget()
{
    m_glViewport->update();
}

// Takes m_baseVertices instead of the mesh's own vertices, so that a shape changed during a
// wrapping is framed as it is drawn. The shown polygons are placed by the transform before their
// box is joined with the scan's.
void PluginWrappingWidget::fitToView()
{
    fitViewToBox(
        PageView::shownPolygonsBox(*m_basemesh, m_baseVertices, m_shownPolygons, m_transform).united(m_scanBox));
}

// Sends the checked states again so that a listener can reapply the alignment when the page is
// entered. An unchecked button sends nothing, so no false arrives from here.
void PluginWrappingWidget::onEnter()
{
    showError();
    if (m_bar->isRigidChecked())
        emit rigidChecked(true);
    if (m_bar->isScaleChecked())
        emit scaleChecked(true);
}

// Counterpart of showError() in onEnter: the page's message does not stay behind on another page.
void PluginWrappingWidget::onLeave()
{
    emit clearError();
}

} // namespace VelmPlugin
