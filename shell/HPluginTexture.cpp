/*
 * Assembles the texture page in the order its parts need each other: the bar goes into the widget,
 * and the widget into the controller. The scan's texture is read here for both the bar and the
 * controller, so it must be in the scene data before the page is built.
 */
#include "shell/HPluginTexture.h"

#include "exchange/PluginSharedDataZBrush.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "modules/texture/PluginTextureBar.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"

namespace VelmPlugin {

HPluginTexture::HPluginTexture(PluginSharedDataZBrush* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                               Velm::VGLSharedGeometry* /*scanGeometry*/, QOpenGLContext* context, QSurface* surface,
                               Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera,
                               const QString& styleSheet, QWidget* parent)
    : ModuleContainer(parent)
{
    m_bar = new PluginTextureBar(sharedData->scanTexture().size());
    m_widget = new PluginTextureWidget(sharedData->geometry(0), sharedData->flaggedPolygons(0), basemeshGeometry,
                                       context, surface, *viewportFactory, *camera, m_bar, styleSheet, this);
    // The scan reaches this page only as geometry(1) and its texture; its GL geometry is left
    // unused, since the view draws the base mesh.
    m_controller = new PluginTextureController(sharedData->geometry(0), sharedData->geometry(1),
                                               sharedData->flaggedPolygons(0), sharedData->scanTexture(), m_widget);
    // A plain relay: this class never emits windowShown itself, so the page hears of it only when
    // something outside drives the container's signal.
    connect(this, &ModuleContainer::windowShown, m_widget, &PluginContextWidget::windowShown);
    m_widget->setHintText(
        QStringLiteral("Set up desired parameters and click \"Project\" to transfer texture to target model."));
}

HPluginTexture::~HPluginTexture()
{
    delete m_controller;
    delete m_widget;
}

PluginContextWidget* HPluginTexture::contextWidget() const
{
    return m_widget;
}

PluginContextController* HPluginTexture::contextController() const
{
    return m_controller;
}

} // namespace VelmPlugin
