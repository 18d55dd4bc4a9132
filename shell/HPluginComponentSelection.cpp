/*
 * Assembles the component-selection page from bar, widget and controller in the order they need
 * one another, and takes it down from the controller backwards.
 */
#include "shell/HPluginComponentSelection.h"

#include "exchange/PluginSharedData.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "modules/components/PluginComponentSelectionController.h"
#include "modules/components/PluginComponentSelectionWidget.h"
#include "modules/components/PluginComponentsBar.h"

namespace VelmPlugin {

HPluginComponentSelection::HPluginComponentSelection(PluginSharedData* sharedData,
                                                     Velm::VGLSharedGeometry* basemeshGeometry, QOpenGLContext* context,
                                                     QSurface* surface, Velm::HGLViewportFactory* viewportFactory,
                                                     Velm::VCamera3D* camera, const QString& /*styleSheet*/,
                                                     QWidget* parent)
    : ModuleContainer(parent)
{
    m_bar = new PluginComponentsBar;
    // The factory and camera are passed by reference, so neither pointer may be null.
    m_widget = new PluginComponentSelectionWidget(sharedData->geometry(0), basemeshGeometry, context, surface,
                                                  *viewportFactory, *camera, m_bar, this);
    // Created last because it takes the finished widget.
    m_controller = new PluginComponentSelectionController(sharedData->geometry(0), m_widget);
}

HPluginComponentSelection::~HPluginComponentSelection()
{
    // The controller was given the widget, so it goes first. Deleting the widget here also takes
    // it off this container's list of children, so Qt does not delete it a second time.
    delete m_controller;
    delete m_widget;
}

PluginContextWidget* HPluginComponentSelection::contextWidget() const
{
    return m_widget;
}

PluginContextController* HPluginComponentSelection::contextController() const
{
    return m_controller;
}

} // namespace VelmPlugin
