/*
 * Builds a viewport that shows one mesh with four overlays, and takes it down again. The
 * constructor creates the view first, then the mesh display, then the dots and lines that are
 * added to it; the destructor detaches and deletes these before the view itself goes. In between,
 * the widget only repaints, refits the camera to the stored bounding box, or passes display
 * parameters to the mesh object.
 */
#include "modules/repair/PluginRepairGeomWidget.h"

#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VGLDots.h"
#include "gl/VGLLines.h"
#include "gl/VGLSharedContext.h"
#include "kit/PageView.h"
#include "mesh/GeomStackTriangulated.h"
#include "modules/repair/PluginRepairGeomBar.h"

namespace VelmPlugin {

namespace {

// The caller owns the returned object. Positions stay in mesh coordinates, and the matrix is set
// on the object instead of being applied to them.
Velm::VGLDots* makeDots(const QVector<QVector3D>& positions, const QColor& colour, const QMatrix4x4& model)
{
    auto* dots = new Velm::VGLDots;
    dots->setPoints(positions);
    dots->setColor(colour);
    dots->setPointSize(4.0f);
    dots->setModelMatrix(model);
    return dots;
}

// Endpoints are taken in pairs: four entries give two separate segments, 0 to 1 and 2 to 3, not a
// connected path.
Velm::VGLLines* makeLines(const QVector<QVector3D>& endpoints, const QColor& colour, const QMatrix4x4& model)
{
    auto* lines = new Velm::VGLLines(endpoints);
    lines->setColor(colour);
    lines->setLineWidth(2.0f);
    lines->setModelMatrix(model);
    return lines;
}

} // namespace

PluginRepairGeomWidget::PluginRepairGeomWidget(const QVector<QVector3D>& singularVertices,
                                               const QVector<QVector3D>& isolatedVertices,
                                               const QVector<QVector3D>& nonManifoldEdges,
                                               const QVector<QVector3D>& invalidPolygonEdges,
                                               GeometryStack2::GeomStackTriangulated* baseMesh,
                                               Velm::VGLSharedGeometry* sharedGeometry, QOpenGLContext* context,
                                               QSurface* surface, const Velm::HGLViewportFactory& viewportFactory,
                                               const Velm::VCamera3D& camera, PluginRepairGeomBar* bar, QWidget* parent)
    : PluginContextWidget(context, surface, parent)
{
    setTitle(QStringLiteral("Repair Geometry"));
    createView(viewportFactory, camera, *baseMesh);
    // Has to be set before the first fitToView below, which reads it; later refits reuse it
    // without another pass over the vertices.
    m_boundingBox = Velm::VBoundingBox(baseMesh->vertices);
    fitToView();

    makeCurrent();
    Velm::VGLSharedContext* shared = viewportFactory.sharedContext();
    m_baseGeom = new Velm::HGLGeom(sharedGeometry, shared);
    m_glViewport->addGeom(m_baseGeom);

    setPageLayout(bar, m_glViewport);

    // Requested again after the layout call, so that creating the overlays does not depend on
    // which context that call leaves current.
    makeCurrent();
    // m_modelMatrix keeps its default value, the identity, so the overlays are placed directly in
    // mesh coordinates.
    m_singularDots = makeDots(singularVertices, QColor(255, 128, 0), m_modelMatrix);
    m_isolatedDots = makeDots(isolatedVertices, QColor(255, 255, 255), m_modelMatrix);
    m_nonManifoldLines = makeLines(nonManifoldEdges, QColor(255, 255, 0), m_modelMatrix);
    m_invalidPolygonLines = makeLines(invalidPolygonEdges, QColor(255, 65, 0), m_modelMatrix);
    m_glViewport->addObject(m_singularDots, 1);
    m_glViewport->addObject(m_isolatedDots, 1);
    m_glViewport->addObject(m_nonManifoldLines, 1);
    m_glViewport->addObject(m_invalidPolygonLines, 1);
}

PluginRepairGeomWidget::~PluginRepairGeomWidget()
{
    // The context must be current before the deletions below, since GL resources can only be
    // released in a context that holds them.
    makeCurrent();
    // Detached before being deleted, so that the viewport is not left with pointers to dead
    // objects. The layer number is the one given to addObject.
    m_glViewport->removeObject(m_singularDots, 1);
    m_glViewport->removeObject(m_isolatedDots, 1);
    m_glViewport->removeObject(m_nonManifoldLines, 1);
    m_glViewport->removeObject(m_invalidPolygonLines, 1);
    m_glViewport->removeGeom(m_baseGeom);
    delete m_singularDots;
    delete m_isolatedDots;
    delete m_nonManifoldLines;
    delete m_invalidPolygonLines;
    delete m_baseGeom;
    // Comes last because the calls above still use m_glViewport.
    deleteView();
}

void PluginRepairGeomWidget::updateWidget()
{
    m_glViewport->update();
}

void PluginRepairGeomWidget::fitToView()
{
    fitViewToBox(m_boundingBox);
}

void PluginRepairGeomWidget::onVisualParamsChange(PluginGLVisualParams params)
{
    PageView::applyBaseParams(m_baseGeom, params);
    updateWidget();
}

} // namespace VelmPlugin
