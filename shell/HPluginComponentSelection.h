// The container of the component-selection page ("Select Component"): the page's bar,
// its view of the base mesh and its controller, which numbers the base mesh's connected
// components and sends the polygon mask of the chosen one.
//
// Owns the controller and the widget (the bar goes with the widget); borrows the scene
// data, meshes and GL objects. GUI thread only.
#pragma once

#include "shell/ModuleContainer.h"

namespace VelmPlugin {

class PluginComponentSelectionController;
class PluginComponentSelectionWidget;
class PluginComponentsBar;
class PluginSharedData;

class HPluginComponentSelection : public ModuleContainer
{
    Q_OBJECT

public:
    HPluginComponentSelection(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                              QOpenGLContext* context, QSurface* surface, Velm::HGLViewportFactory* viewportFactory,
                              Velm::VCamera3D* camera, const QString& styleSheet, QWidget* parent = nullptr);
    ~HPluginComponentSelection() override;

    PluginContextWidget* contextWidget() const override;
    PluginContextController* contextController() const override;
    PluginComponentSelectionController* controller() const { return m_controller; }
    PluginComponentSelectionWidget* widget() const { return m_widget; }

private:
    PluginComponentSelectionController* m_controller = nullptr;
    PluginComponentSelectionWidget* m_widget = nullptr;
    PluginComponentsBar* m_bar = nullptr;
};

} // namespace VelmPlugin
