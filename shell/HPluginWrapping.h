// The container of the wrapping page ("Wrapping"): the page's buttons and bar, its view
// and its controller over the base mesh, the scan, the point lists and the host's
// flagged polygons as they are when the page is built. Later point lists come through
// the scene data's selectedPointsChanged(), read from the scene data then.
//
// Owns the controller and the widget (the buttons and bar through Qt's parents); borrows the scene data, meshes and
// GL objects. GUI thread only.
#pragma once

#include "shell/ModuleContainer.h"

namespace VelmPlugin {

class PluginSharedData;
class PluginWrappingBar;
class PluginWrappingButtons;
class PluginWrappingController;
class PluginWrappingWidget;

class HPluginWrapping : public ModuleContainer
{
    Q_OBJECT

public:
    HPluginWrapping(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                    Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                    Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera, const QString& styleSheet,
                    QWidget* parent = nullptr);
    ~HPluginWrapping() override;

    PluginContextWidget* contextWidget() const override;
    PluginContextController* contextController() const override;
    PluginWrappingController* controller() const { return m_controller; }
    PluginWrappingWidget* widget() const { return m_widget; }

public slots:
    void updateSelectedPoints();

private:
    PluginWrappingController* m_controller = nullptr;
    PluginWrappingWidget* m_widget = nullptr;
    PluginWrappingButtons* m_buttons = nullptr;
    PluginWrappingBar* m_bar = nullptr;
    PluginSharedData* m_sharedData = nullptr;
};

} // namespace VelmPlugin
