/*
 * Pans and zooms a borrowed 2D camera from mouse events. A press sets the mode and records the
 * cursor, moves apply the change since the last event, and a release goes back to idle. Drag zoom
 * and wheel zoom both end in zoomBy, which also shifts the centre; the wheel needs no mode.
 */
#include "gl/VContextNavigation2DZBrush.h"

#include "gl/ScreenProjection.h"
#include "gl/VCamera2D.h"
#include "gl/VContextNavigation2.h"

#include <QMouseEvent>
#include <QVector4D>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace Velm {

VContextNavigation2DZBrush::VContextNavigation2DZBrush(QWidget* viewportWidget, VCamera2D* camera, QObject* parent)
    : VContext(viewportWidget, parent), m_camera(camera)
{
    // The index is the Mode value. Plain left and right drags are not listed; onMousePress adds
    // them.
    m_bindings << VMouseBinding() << VMouseBinding(Qt::AltModifier, Qt::RightButton)
               << VMouseBinding(Qt::ControlModifier, Qt::RightButton);
}

VContextNavigation2DZBrush::~VContextNavigation2DZBrush() = default;

bool VContextNavigation2DZBrush::setMode(int mode)
{
    if (mode == m_mode)
        return false;
    m_mode = mode;
    return true;
}

QSize VContextNavigation2DZBrush::viewportSize() const
{
    return viewportWidget() ? viewportWidget()->size() : QSize();
}

void VContextNavigation2DZBrush::repaint()
{
    if (viewportWidget())
        viewportWidget()->update();
}

// Scales the zoom and moves the centre to make up for it. From zoom 1 to 2 the shift is 0.5, so an
// anchor 100 pixels right of the projected origin moves the centre by 50; a point 100 units away
// is then 50 units off, again 100 pixels.
void VContextNavigation2DZBrush::zoomBy(const QPoint& anchor, float amount)
{
    const float z = m_camera->zoom();
    // The floor keeps the division below finite. Once it is reached, zooming out gives a shift of
    // 0 and the centre stays still.
    const float next = std::max(m_minZoom, z + amount * z / 1000.0f);
    if (m_zoomAboutAnchor) {
        const QSize size = viewportSize();
        const QVector4D origin = m_camera->projectionMatrix(size.width(), size.height()) * QVector4D(0, 0, 0, 1);
        const QPoint c = ndcToPixel(QPointF(origin.x() / origin.w(), origin.y() / origin.w()), size);
        const double shift = 1.0 / double(z) - 1.0 / double(next);
        const QPointF center = m_camera->center();
        // The y term is subtracted because pixel rows grow downwards while the camera's y grows
        // upwards.
        m_camera->setCenter(
            QPointF(center.x() + (anchor.x() - c.x()) * shift, center.y() - (anchor.y() - c.y()) * shift));
    }
    m_camera->setZoom(next);
    repaint();
}

void VContextNavigation2DZBrush::resetView()
{
    m_camera->setZoom(1.0f);
    m_camera->setCenter(QPointF(0, 0));
    repaint();
}

void VContextNavigation2DZBrush::onMousePress(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    const int modifiers = int(event->modifiers());
    const int buttons = int(event->buttons());
    const int index = findMouseBinding(m_bindings, modifiers, buttons);
    if (index >= 0)
        m_mode = index;
    m_lastPixel = cursor;
    m_lastNdc = pixelToNdc(cursor, viewportSize());
    // Tested after the table, so a bound press keeps its own mode, and a second button during a
    // drag does not turn a zoom into a pan.
    if (m_mode == ModeIdle && modifiers == Qt::NoModifier && (buttons & (Qt::LeftButton | Qt::RightButton)))
        m_mode = ModePan;
    m_pressPixel = cursor;
}

void VContextNavigation2DZBrush::onMouseMove(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    if (m_mode == ModePan) {
        const double z = m_camera->zoom();
        const QPointF center = m_camera->center();
        // Dividing by the zoom turns pixels into world units: at zoom 2, a move of 10 pixels right
        // shifts the centre by -5.
        m_camera->setCenter(
            QPointF(center.x() + (m_lastPixel.x() - cursor.x()) / z, center.y() + (cursor.y() - m_lastPixel.y()) / z));
        repaint();
        m_lastPixel = cursor;
    } else if (m_mode == ModeZoom) {
        const QPointF n = pixelToNdc(cursor, viewportSize());
        const float amount = -float((n.y() - m_lastNdc.y()) - (n.x() - m_lastNdc.x())) * 1000.0f;
        // The anchor is the press pixel, not the cursor, so the whole drag zooms about one point.
        zoomBy(m_pressPixel, amount);
        m_lastNdc = n;
    }
}

void VContextNavigation2DZBrush::onMouseRelease(QMouseEvent*)
{
    m_mode = ModeIdle;
}

void VContextNavigation2DZBrush::onWheel(QWheelEvent* event)
{
    // A wheel turn during a drag would change the zoom under the running movement.
    if (event->modifiers() != Qt::NoModifier || event->buttons() != Qt::NoButton)
        return;
    const QPoint cursor(qRound(event->position().x()), qRound(event->position().y()));
    zoomBy(cursor, float(event->angleDelta().y()));
}

} // namespace Velm
