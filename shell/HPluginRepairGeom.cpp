/*
 * Assembles a page that only displays: all it shows is read from the scene data in the
 * constructor, and no signal is connected here. The counts become the bar's text, and the lists
 * behind them go to the widget to be shown on the base mesh.
 */
#include "shell/HPluginRepairGeom.h"

#include "exchange/PluginSharedDataZBrush.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "modules/repair/PluginRepairGeomBar.h"
#include "modules/repair/PluginRepairGeomController.h"
#include "modules/repair/PluginRepairGeomWidget.h"

namespace VelmPlugin {

HPluginRepairGeom::HPluginRepairGeom(PluginSharedDataZBrush* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                                     QOpenGLContext* context, QSurface* surface,
                                     Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera,
                                     const QString& /*styleSheet*/, QWidget* parent)
    : ModuleContainer(parent)
{
    m_bar = new PluginRepairGeomBar;
    // The edge list is counted in pairs of entries, hence the halving: 6 entries are reported as 3
    // edges. The other two lists count one per entry, and the polygon count comes ready made.
    m_bar->setText(repairReportText(sharedData->singularVertices().size(), sharedData->isolatedVertices().size(),
                                    sharedData->nonManifoldEdges().size() / 2, sharedData->invalidPolygonCount()));
    m_widget = new PluginRepairGeomWidget(sharedData->singularVertices(), sharedData->isolatedVertices(),
                                          sharedData->nonManifoldEdges(), sharedData->invalidPolygonEdges(),
                                          sharedData->geometry(0), basemeshGeometry, context, surface, *viewportFactory,
                                          *camera, m_bar, this);
    // This controller gets neither data nor widget; it is what contextController() returns, as on
    // the other pages.
    m_controller = new PluginRepairGeomController;
    m_widget->setHintText(
        QStringLiteral("The Basemesh has non-manifold topology. It has been automatically repaired."));
}

HPluginRepairGeom::~HPluginRepairGeom()
{
    delete m_controller;
    delete m_widget;
}

PluginContextWidget* HPluginRepairGeom::contextWidget() const
{
    return m_widget;
}

PluginContextController* HPluginRepairGeom::contextController() const
{
    return m_controller;
}

} // namespace VelmPlugin
