/*
 * Assembles the lattice page from bar, widget and controller, gives it its hint text and hands the
 * parts out to the wizard.
 */
#include "shell/HPluginLattice.h"

#include "exchange/PluginSharedData.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "modules/lattice/PluginLatticeBar.h"
#include "modules/lattice/PluginLatticeController.h"
#include "modules/lattice/PluginLatticeWidget.h"

namespace VelmPlugin {

HPluginLattice::HPluginLattice(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                               Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                               Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera,
                               const QString& /*styleSheet*/, QWidget* parent)
    : ModuleContainer(parent)
{
    // Created without a parent and passed to the widget, which takes it along when it is deleted.
    m_bar = new PluginLatticeBar;
    m_widget = new PluginLatticeWidget(sharedData->geometry(0), basemeshGeometry, scanGeometry, context, surface,
                                       *viewportFactory, *camera, m_bar, this);
    m_controller = new PluginLatticeController(sharedData->geometry(0), m_widget);
    // The step can be skipped because the wrapped vertices are already in the scene data by then.
    m_widget->setHintText(QStringLiteral("You can optionally deform the rest of the components similarly to how the "
                                         "selected component was deformed."));
}

HPluginLattice::~HPluginLattice()
{
    // The controller works on the widget, so it must be gone before the widget is.
    delete m_controller;
    delete m_widget;
}

PluginContextWidget* HPluginLattice::contextWidget() const
{
    // Converting to the base class needs the widget's full type, which the header only
    // forward-declares.
    return m_widget;
}

PluginContextController* HPluginLattice::contextController() const
{
    return m_controller;
}

} // namespace VelmPlugin
