/*
 * Assembles the wrapping page and keeps its point lists in step with the scene data. The widget
 * and the controller start from the same geometries, point lists and flagged polygons, read once
 * in the constructor. After that, each selectedPointsChanged() leads to updateSelectedPoints,
 * which fetches both lists again and hands them to the controller.
 */
#include "shell/HPluginWrapping.h"

#include "exchange/PluginSharedData.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "modules/wrapping/PluginWrappingBar.h"
#include "modules/wrapping/PluginWrappingButtons.h"
#include "modules/wrapping/PluginWrappingController.h"
#include "modules/wrapping/PluginWrappingWidget.h"

namespace VelmPlugin {

HPluginWrapping::HPluginWrapping(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                                 Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                                 Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera,
                                 const QString& styleSheet, QWidget* parent)
    : ModuleContainer(parent), m_sharedData(sharedData)
{
    m_buttons = new PluginWrappingButtons(this);
    m_bar = new PluginWrappingBar(this);
    m_widget = new PluginWrappingWidget(sharedData->geometry(0), sharedData->geometry(1),
                                        sharedData->selectedPointsFloating(), sharedData->selectedPointsFixed(),
                                        sharedData->flaggedPolygons(0), basemeshGeometry, scanGeometry, context,
                                        surface, *viewportFactory, *camera, m_buttons, m_bar, styleSheet, this);
    // Comes last because it takes both the widget and the bar. Its lists must be the same ones, in
    // the same floating-then-fixed order, as the widget received above.
    m_controller = new PluginWrappingController(sharedData->geometry(0), sharedData->geometry(1),
                                                sharedData->selectedPointsFloating(), sharedData->selectedPointsFixed(),
                                                sharedData->flaggedPolygons(0), m_widget, m_bar);
    // Connected once m_controller exists, because updateSelectedPoints dereferences it without a
    // check.
    connect(sharedData, &PluginSharedData::selectedPointsChanged, this, &HPluginWrapping::updateSelectedPoints);
    m_widget->setHintText(QStringLiteral("Click \"Start Wrapping\" to run wrapping process."));
}

HPluginWrapping::~HPluginWrapping()
{
    // The buttons and bar go with whichever parent holds them by now (the widget's
    // layout or this container).
    delete m_controller;
    // Goes after the controller, which was given a pointer to it.
    delete m_widget;
}

PluginContextWidget* HPluginWrapping::contextWidget() const
{
    return m_widget;
}

PluginContextController* HPluginWrapping::contextController() const
{
    return m_controller;
}

void HPluginWrapping::updateSelectedPoints()
{
    // The signal has no arguments, so the lists are read at this moment, and both are replaced
    // together. Only the controller is told; the widget gets no call from here.
    m_controller->updatePointsOnTr(m_sharedData->selectedPointsFloating(), m_sharedData->selectedPointsFixed());
}

} // namespace VelmPlugin
