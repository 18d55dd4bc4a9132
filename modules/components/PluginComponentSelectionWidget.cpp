/*
 * Shows the base mesh in a viewport and draws the selected polygons again as a translucent
 * overlay. The bar's choices leave through componentIndChanged, and the receiver answers through
 * the setters, which change the bar or the overlay. setSelection asks for no repaint itself, so
 * the controller calls updateWidget after it.
 */
#include "modules/components/PluginComponentSelectionWidget.h"

#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VGLSharedContext.h"
#include "kit/PageView.h"
#include "mesh/GeomStackTriangulated.h"
#include "modules/components/PluginComponentsBar.h"

#include <QMessageBox>

namespace VelmPlugin {

PluginComponentSelectionWidget::PluginComponentSelectionWidget(GeometryStack2::GeomStackTriangulated* baseMesh,
                                                               Velm::VGLSharedGeometry* sharedGeometry,
                                                               QOpenGLContext* context, QSurface* surface,
                                                               const Velm::HGLViewportFactory& viewportFactory,
                                                               const Velm::VCamera3D& camera, PluginComponentsBar* bar,
                                                               QWidget* parent)
    : PluginContextWidget(context, surface, parent), m_baseMesh(baseMesh), m_bar(bar)
{
    setTitle(QStringLiteral("Select Component"));
    createView(viewportFactory, camera, *baseMesh);
    // fitToView reads this box, so it has to be filled first; keeping it lets later fits skip the
    // vertices.
    m_boundingBox = Velm::VBoundingBox(baseMesh->vertices);
    fitToView();

    makeCurrent();
    Velm::VGLSharedContext* shared = viewportFactory.sharedContext();
    m_baseGeom = new Velm::HGLGeom(sharedGeometry, shared);
    m_glViewport->addGeom(m_baseGeom);
    // The second display uses the same shared geometry but has its own selection and look, so
    // highlighting leaves the base display alone.
    m_highlightGeom = new Velm::HGLGeom(sharedGeometry, shared);
    m_highlightGeom->setLightingEnabled(false);
    m_highlightGeom->setTextureEnabled(false);
    m_highlightGeom->setOpacity(0.4f);
    m_highlightGeom->setWireframeColor(QColor(255, 255, 255));
    // The destructor must pass the same layer number, 1, to removeObject.
    m_glViewport->addObject(m_highlightGeom, 1);

    // Setting the index from code can also come back through this connection, so the receiver must
    // cope with hearing the index it has just set.
    connect(m_bar, &PluginComponentsBar::comboBoxIndexChanged, this,
            &PluginComponentSelectionWidget::componentIndChanged);

    setPageLayout(m_bar, m_glViewport);
}

PluginComponentSelectionWidget::~PluginComponentSelectionWidget()
{
    // Both displays leave the viewport before they are deleted, so it is not left with dangling
    // pointers. The view goes last because the removals still need it.
    makeCurrent();
    m_glViewport->removeObject(m_highlightGeom, 1);
    m_glViewport->removeGeom(m_baseGeom);
    delete m_highlightGeom;
    delete m_baseGeom;
    deleteView();
}

void PluginComponentSelectionWidget::setComponentCount(int count)
{
    m_bar->setComponentCount(count);
}

void PluginComponentSelectionWidget::setCurrentComponentIndex(int index)
{
    m_bar->setCurrentIndex(index);
}

int PluginComponentSelectionWidget::currentComponentIndex() const
{
    return m_bar->currentIndex();
}

void PluginComponentSelectionWidget::setSelection(const QVector<bool>& isPolygonSelected)
{
    m_highlightGeom->setPolygonSelection(isPolygonSelected);
}

int PluginComponentSelectionWidget::askResetPoints()
{
    QMessageBox box(this);
    box.setText(QStringLiteral("You have set points for components."));
    box.setInformativeText(QStringLiteral("If you would like to choose another components, points will be reset.\n"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Blocks in a nested event loop until the box closes. Escape counts as Cancel, so dismissing
    // the box is no consent.
    return box.exec();
}

void PluginComponentSelectionWidget::updateWidget()
{
    m_glViewport->update();
}

void PluginComponentSelectionWidget::fitToView()
{
    fitViewToBox(m_boundingBox);
}

void PluginComponentSelectionWidget::onVisualParamsChange(PluginGLVisualParams params)
{
    // Only the base display takes the parameters; the overlay keeps the look set in the
    // constructor.
    PageView::applyBaseParams(m_baseGeom, params);
    updateWidget();
}

} // namespace VelmPlugin
