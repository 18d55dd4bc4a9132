/*
 * Keeps what the wizard pages have in common: their texts, the outer layout, a fit that can wait
 * until the page is shown, and the life of a single 3D view. The waiting fit is carried by
 * m_framingPending, which frameWhenShown sets and showEvent uses up. The view's pointers are
 * filled by createView, used by fitViewToBox and cleared by deleteView.
 */
#include "kit/PluginContextWidget.h"

#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "gl/VContextNavigation2WithGeom.h"
#include "kit/PageView.h"
#include "mesh/GeomStackTriangulated.h"

#include <QFrame>
#include <QOpenGLContext>
#include <QVBoxLayout>

namespace VelmPlugin {

PluginContextWidget::PluginContextWidget(QOpenGLContext* context, QSurface* surface, QWidget* parent)
    : QWidget(parent), m_context(context), m_surface(surface)
{}

PluginContextWidget::~PluginContextWidget() = default;

void PluginContextWidget::setErrorText(const QString& text)
{
    m_errorText = text;
}

void PluginContextWidget::setHintText(const QString& text)
{
    m_hintText = text;
    setStatusTip(text);
    if (m_viewport)
        m_viewport->setStatusTip(text);
}

void PluginContextWidget::setTitle(const QString& title)
{
    m_title = title;
}

bool PluginContextWidget::makeCurrent()
{
    if (!m_context || !m_surface)
        return false;
    return m_context->makeCurrent(m_surface);
}

void PluginContextWidget::frameWhenShown()
{
    // isVisible() is also false while a parent is hidden, so a page in a hidden window waits too.
    // Several calls before the page is shown lead to one fit.
    m_framingPending = !isVisible();
    if (m_framingPending)
        return;
    fitToView();
    updateWidget();
}

void PluginContextWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_framingPending)
        return;
    // Cleared so that one request gives one fit; later shows then leave the camera as the user
    // turned it.
    m_framingPending = false;
    fitToView();
    updateWidget();
}

void PluginContextWidget::showError()
{
    if (!m_errorText.isEmpty())
        emit setError(m_errorText);
}

void PluginContextWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void PluginContextWidget::setPageLayout(QWidget* bar, QWidget* content)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("viewport"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(content, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar, 0);
    // Stretch 0 against 1 leaves the bar at its own height and gives the frame all further height.
    layout->addWidget(frame, 1);
}

void PluginContextWidget::createView(const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                                     const GeometryStack2::GeomStackTriangulated& mesh)
{
    // The parts are built in the order they depend on each other: the viewport takes the camera,
    // and the navigation takes both. Fitting the page works on this copy, not on the caller's
    // camera.
    m_camera = new Velm::VCamera3D(camera);
    m_glViewport = viewportFactory.create(m_camera);
    m_viewport = m_glViewport;
    m_navigation = new Velm::VContextNavigation2WithGeom(m_glViewport, m_camera, mesh.vertices,
                                                         mesh.triangleVertexIndices, QMatrix4x4());
}

void PluginContextWidget::fitViewToBox(const Velm::VBoundingBox& box)
{
    // Valid only while the view exists, between createView and deleteView, because
    // PageView::fitToBox uses all three pointers without a null test.
    PageView::fitToBox(m_camera, m_glViewport, m_navigation, box);
}

void PluginContextWidget::deleteView()
{
    PageView::deleteView(m_navigation, m_glViewport, m_camera);
    // With the pointers cleared, a second call deletes nothing, and setHintText no longer reaches
    // for the deleted viewport.
    m_navigation = nullptr;
    m_glViewport = nullptr;
    m_viewport = nullptr;
    m_camera = nullptr;
}

} // namespace VelmPlugin
