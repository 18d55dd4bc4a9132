// The container of the texture page ("Texture Transfer"): the page's bar sized to the
// scan's texture, its view of the base mesh and its UV layout, and its controller that
// projects the scan's texture onto the layout. The main window's windowShown() reaches
// the page through this container.
//
// Owns the controller and the widget (the bar goes with the widget); borrows the scene
// data, meshes and GL objects. GUI thread only.
#pragma once

#include "shell/ModuleContainer.h"

namespace VelmPlugin {

class PluginSharedDataZBrush;
class PluginTextureBar;
class PluginTextureController;
class PluginTextureWidget;

class HPluginTexture : public ModuleContainer
{
    Q_OBJECT

public:
    HPluginTexture(PluginSharedDataZBrush* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                   Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                   Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera, const QString& styleSheet,
                   QWidget* parent = nullptr);
    ~HPluginTexture() override;

    PluginContextWidget* contextWidget() const override;
    PluginContextController* contextController() const override;
    PluginTextureController* controller() const { return m_controller; }
    PluginTextureWidget* widget() const { return m_widget; }

private:
    PluginTextureWidget* m_widget = nullptr;
    PluginTextureController* m_controller = nullptr;
    PluginTextureBar* m_bar = nullptr;
};

} // namespace VelmPlugin
