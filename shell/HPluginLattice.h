// The container of the lattice page ("Fit Components"): the page's bar, its view of the
// base mesh over the scan and its controller, which moves the components not wrapped
// like the wrapped one.
//
// Owns the controller and the widget (the bar goes with the widget); borrows the scene
// data, meshes and GL objects. GUI thread only.
#pragma once

#include "shell/ModuleContainer.h"

namespace VelmPlugin {

class PluginLatticeBar;
class PluginLatticeController;
class PluginLatticeWidget;
class PluginSharedData;

class HPluginLattice : public ModuleContainer
{
    Q_OBJECT

public:
    HPluginLattice(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                   Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                   Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera, const QString& styleSheet,
                   QWidget* parent = nullptr);
    ~HPluginLattice() override;

    PluginContextWidget* contextWidget() const override;
    PluginContextController* contextController() const override;
    PluginLatticeController* controller() const { return m_controller; }
    PluginLatticeWidget* widget() const { return m_widget; }

private:
    PluginLatticeBar* m_bar = nullptr;
    PluginLatticeWidget* m_widget = nullptr;
    PluginLatticeController* m_controller = nullptr;
};

} // namespace VelmPlugin
