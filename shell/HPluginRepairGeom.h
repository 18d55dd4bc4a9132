// The container of the geometry-repair page ("Repair Geometry"): the base mesh with what
// the repair at loading found, and the one-line report on the page's bar. The page
// computes nothing; it is built in zuve mode always and shown only after a repair.
//
// Owns the controller and the widget (the bar goes with the widget); borrows the scene
// data, meshes and GL objects. GUI thread only.
#pragma once

#include "shell/ModuleContainer.h"

namespace VelmPlugin {

class PluginRepairGeomBar;
class PluginRepairGeomController;
class PluginRepairGeomWidget;
class PluginSharedDataZBrush;

class HPluginRepairGeom : public ModuleContainer
{
    Q_OBJECT

public:
    HPluginRepairGeom(PluginSharedDataZBrush* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                      QOpenGLContext* context, QSurface* surface, Velm::HGLViewportFactory* viewportFactory,
                      Velm::VCamera3D* camera, const QString& styleSheet, QWidget* parent = nullptr);
    ~HPluginRepairGeom() override;

    PluginContextWidget* contextWidget() const override;
    PluginContextController* contextController() const override;
    PluginRepairGeomWidget* widget() const { return m_widget; }
    PluginRepairGeomBar* bar() const { return m_bar; }

private:
    PluginRepairGeomWidget* m_widget = nullptr;
    PluginRepairGeomController* m_controller = nullptr;
    PluginRepairGeomBar* m_bar = nullptr;
};

} // namespace VelmPlugin
