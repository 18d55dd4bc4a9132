// The controller of texture mode: the page that transfers the scan's texture onto the
// base mesh's UV layout, and on Done the texture written over the base mesh's
// "_TXTR.tif" file (the host's own texture back as it was read when nothing was
// transferred). A missing or fully transparent texture is refused with a message and
// the window stays open.
//
// Pages: "Texture Transfer".
//
// Owns the page's container; borrows the window, camera, GPU meshes and scene data.
// GUI thread only.
#pragma once

#include "shell/ControllerBase.h"

#include <QImage>
#include <QStringList>

namespace VelmPlugin {

class HPluginTexture;
class PluginSharedData;
class PluginSharedDataZBrush;

class ControllerTexture : public ControllerBase
{
    Q_OBJECT

public:
    // sharedData is the application's PluginSharedDataZBrush.
    ControllerTexture(QWidget* window, QOpenGLContext* context, QSurface* surface, Velm::VCamera3D* camera,
                      Velm::VGLSharedGeometry* basemeshGeometry, Velm::VGLSharedGeometry* scanGeometry,
                      Velm::HGLViewportFactory* viewportFactory, QStringList subtoolPaths, PluginSharedData* sharedData,
                      QObject* parent = nullptr);
    ~ControllerTexture() override;

    bool saveResult() override;
    // The projection runs on the GUI thread in a wait of its own; both cancel it.
    void requestStop() override;
    HPluginTexture* texturePage() const { return m_texturePage; }

public slots:
    // A texture the page transferred; saved mirrored into the host's row order.
    void setTransferredTexture(QImage newTexture);

private:
    Velm::VCamera3D* m_camera = nullptr;
    QStringList m_subtoolPaths;
    PluginSharedDataZBrush* m_sharedData = nullptr;
    HPluginTexture* m_texturePage = nullptr;
    bool m_transferred = false;
};

} // namespace VelmPlugin
