#include "kit/PageView.h"

#include "bounds/VBoundingBox.h"
#include "gl/HGLGeom.h"
#include "gl/VCamera3D.h"
#include "gl/VContextNavigation2.h"
#include "kit/PluginGLVisualParams.h"

#include <QWidget>

namespace VelmPlugin::PageView {

void fitToBox(Velm::VCamera3D* camera, const QWidget* viewport, Velm::VContextNavigation2* navigation,
              const Velm::VBoundingBox& box)
{
    camera->fitToBox(box, viewport->size());
    navigation->setRotationCenter(camera->pivot());
}

void applyBaseParams(Velm::HGLGeom* display, const PluginGLVisualParams& params)
{
    display->setWireframeVisible(params.wireframeBase());
    display->setLightingEnabled(params.lightningBase());
    display->setTextureEnabled(params.textureBase());
}

void applyScanParams(Velm::HGLGeom* display, const PluginGLVisualParams& params)
{
    display->setWireframeVisible(params.wireframeScan());
    display->setLightingEnabled(params.lightningScan());
    display->setTextureEnabled(params.textureScan());
}

void deleteView(Velm::VContext* navigation, QWidget* viewport, Velm::VCamera* camera)
{
    delete navigation;
    delete viewport;
    delete camera;
}

} // namespace VelmPlugin::PageView
