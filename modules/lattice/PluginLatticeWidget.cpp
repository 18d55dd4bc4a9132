/*
 * Shows the scan and the base mesh in one view and keeps the base mesh's drawn geometry, picking
 * data, bounding box and reported vertex list in step. New positions arrive through
 * overrideVertices and a new alignment through setTransform; neither calls fitToView, so they
 * leave the camera where it is. The bar's edits leave as signals, and entering the page asks for a
 * computation through enterCompute.
 */
#include "modules/lattice/PluginLatticeWidget.h"

#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VContextNavigation2WithGeom.h"
#include "gl/VGLSharedContext.h"
#include "kit/PageView.h"
#include "mesh/GeomStackTriangulated.h"
#include "modules/lattice/PluginLatticeBar.h"

namespace VelmPlugin {

PluginLatticeWidget::PluginLatticeWidget(const GeometryStack2::GeomStackTriangulated* baseMesh,
                                         Velm::VGLSharedGeometry* baseGeometry, Velm::VGLSharedGeometry* scanGeometry,
                                         QOpenGLContext* context, QSurface* surface,
                                         const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                                         PluginLatticeBar* bar, QWidget* parent)
    : PluginContextWidget(context, surface, parent), m_bar(bar), m_shownVertices(baseMesh->vertices)
{
    setTitle(QStringLiteral("Fit Components"));
    // The view has to exist first: the fit, the page layout and both mesh displays below work on
    // its viewport.
    createView(viewportFactory, camera, *baseMesh);
    m_boundingBox = Velm::VBoundingBox(baseMesh->vertices);
    fitToView();

    setPageLayout(m_bar, m_glViewport);

    // The mesh displays hold GL resources, so the context must be current before they are created.
    makeCurrent();
    Velm::VGLSharedContext* shared = viewportFactory.sharedContext();
    m_baseGeom = new Velm::HGLGeom(baseGeometry, shared);
    m_baseGeom->setOpacity(0.8f);
    // The destructor has to name this same layer, 1, to take the display out again.
    m_glViewport->addObject(m_baseGeom, 1);
    m_scanGeom = new Velm::HGLGeom(scanGeometry, shared);
    m_scanGeom->setColor(QColor(220, 220, 220));
    m_glViewport->addGeom(m_scanGeom);

    connect(this, &PluginContextWidget::enter, this, &PluginLatticeWidget::onEnter);
    // Queued, so the bar finishes handling its own click before a listener reacts, for example by
    // disabling the bar through setLocked.
    connect(m_bar, &PluginLatticeBar::latticeIsChecked, this, &PluginLatticeWidget::useLatticeChanged,
            Qt::QueuedConnection);
    connect(m_bar, &PluginLatticeBar::latticeValueEdited, this, &PluginLatticeWidget::neigboursCountChanged,
            Qt::QueuedConnection);
    // Connected after onEnter, so enterCompute has gone out before showError runs.
    connect(this, &PluginContextWidget::enter, this, &PluginContextWidget::showError);
    connect(this, &PluginContextWidget::leave, this, &PluginContextWidget::clearError);
}

PluginLatticeWidget::~PluginLatticeWidget()
{
    // Both displays leave the viewport before they are deleted, and the viewport itself goes last,
    // all with the context current.
    makeCurrent();
    m_glViewport->removeObject(m_baseGeom, 1);
    m_glViewport->removeGeom(m_scanGeom);
    delete m_baseGeom;
    delete m_scanGeom;
    deleteView();
}

void PluginLatticeWidget::overrideVertices(QVector<QVector3D> vertices)
{
    // A refused list must stop here, or picking and the box would follow positions that are not
    // drawn.
    if (!m_baseGeom->setVertices(vertices))
        return;
    m_shownVertices = vertices;
    // Picking follows what is shown.
    m_navigation->setVertices(vertices);
    m_boundingBox = Velm::VBoundingBox(vertices);
    m_glViewport->update();
}

void PluginLatticeWidget::setTransform(const QMatrix4x4& matrix)
{
    m_baseGeom->setModelMatrix(matrix);
    m_navigation->setTransform(matrix);
    m_modelMatrix = matrix;
    m_glViewport->update();
}

void PluginLatticeWidget::setLocked(bool locked)
{
    m_bar->setEnabled(!locked);
}

void PluginLatticeWidget::widgetLock() {}

void PluginLatticeWidget::widgetUnlock() {}

void PluginLatticeWidget::updateWidget()
{
    m_glViewport->update();
}

void PluginLatticeWidget::fitToView()
{
    // The box is kept in the mesh's own coordinates, so the alignment is applied at each fit and
    // setTransform needs no new box.
    fitViewToBox(m_boundingBox.transformed(m_modelMatrix));
}

void PluginLatticeWidget::onVisualParamsChange(PluginGLVisualParams params)
{
    PageView::applyBaseParams(m_baseGeom, params);
    PageView::applyScanParams(m_scanGeom, params);
    updateWidget();
}

void PluginLatticeWidget::onLatticeEdited(int value)
{
    emit neigboursCountChanged(value);
}

void PluginLatticeWidget::onEnter()
{
    emit enterCompute();
}

} // namespace VelmPlugin
