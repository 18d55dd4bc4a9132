/*
 * Turns mouse events in a viewport into edits of a list of surface points. A press projects the
 * stored points into window pixels and looks for one under the cursor; that result, the button and
 * the modifiers choose between adding, dragging, removing and navigating. A drag sets m_pickMode
 * to 1, which routes moves and the release here instead of to the base class until the release
 * sets it back to 0.
 */
#include "gl/VContextSelectPointOnTriangle2.h"

#include "gl/SurfacePicking.h"

#include <QMouseEvent>
#include <QWidget>

namespace Velm {

VContextSelectPointOnTriangle2::VContextSelectPointOnTriangle2(const QVector<QVector3D>& vertices,
                                                               const QVector<int>& triangles, VRayTracer* tracer,
                                                               const QMatrix4x4& modelMatrix, QWidget* viewportWidget,
                                                               VCamera3D* camera, QObject* parent)
    : VContextNavigation(viewportWidget, camera, parent), m_vertices(vertices), m_triangles(triangles),
      m_rayTracer(tracer), m_modelMatrix(modelMatrix)
{
    // The move signals carry a VPointOnTriangle, and Qt can pass such an argument through a queued
    // connection only once its type is registered.
    registerPointOnTriangleMetaTypes();
}

void VContextSelectPointOnTriangle2::setPoints(const QVector<VPointOnTriangle>& points)
{
    m_points = points;
    emit pointsChanged();
}

void VContextSelectPointOnTriangle2::removePoint(int index)
{
    if (index < 0 || index >= m_points.size())
        return;
    // Later points shift down by one, so indices held by listeners go stale: after removing 1 of
    // 0, 1, 2, the former 2 is 1.
    m_points.remove(index);
    emit pointsChanged();
}

QVector<QVector3D> VContextSelectPointOnTriangle2::pointPositions() const
{
    return pointsOnTrianglesToPositions(m_points, m_vertices, m_triangles);
}

int VContextSelectPointOnTriangle2::pointUnderCursor(const QPoint& cursor, const QVector<QVector3D>& windowPoints,
                                                     float radiusSquared)
{
    // The namespace qualifier is essential: the bare name would find this member and recurse
    // without end.
    return Velm::pointUnderCursor(cursor, windowPoints, radiusSquared);
}

bool VContextSelectPointOnTriangle2::pick(const QPoint& cursor, VPointOnTriangle* hit) const
{
    const QSize size = viewportWidget() ? viewportWidget()->size() : QSize();
    return pickPointOnTriangle(cursor, m_modelMatrix, m_rayTracer, camera(), size, hit);
}

void VContextSelectPointOnTriangle2::onMousePress(QMouseEvent* event)
{
    const QPoint cursor = eventCursor(event);
    const QSize size = viewportWidget() ? viewportWidget()->size() : QSize();
    const QVector<QVector3D> windowPoints = projectPointsToWindow(pointPositions(), m_modelMatrix, camera(), size);
    // The radius is squared to match squared pixel distances: 4 gives 16, so a marker 3 across and
    // 2 down (13) is hit, and one 3 across and 3 down (18) is not.
    const int index = pointUnderCursor(cursor, windowPoints, m_pickRadius * m_pickRadius);
    const bool left = event->button() == Qt::LeftButton;
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (index < 0) {
        VPointOnTriangle hit;
        // A plain left press off the markers is consumed even when the ray misses the mesh, so it
        // does not reach navigation.
        if (left && modifiers == Qt::NoModifier) {
            if (pick(cursor, &hit)) {
                m_points.append(hit);
                emit pointsChanged();
            }
            return;
        }
        VContextNavigation::onMousePress(event);
        return;
    }
    if (left && modifiers == Qt::NoModifier) {
        m_pickMode = 1;
        m_draggedPoint = index;
        m_dragTarget = m_points[index];
        m_overSurface = true;
        // Stays false until the first move, so a press and release in place ends as a cancel.
        m_moved = false;
        emit pointMoveStarted(index);
        return;
    }
    if (left && modifiers == Qt::ControlModifier) {
        removePoint(index);
        return;
    }
    VContextNavigation::onMousePress(event);
}

void VContextSelectPointOnTriangle2::onMouseMove(QMouseEvent* event)
{
    if (m_pickMode != 1) {
        VContextNavigation::onMouseMove(event);
        return;
    }
    m_moved = true;
    VPointOnTriangle hit;
    if (pick(eventCursor(event), &hit)) {
        m_overSurface = true;
        m_dragTarget = hit;
        emit pointMoved(m_draggedPoint, hit);
    } else {
        m_overSurface = false;
        // Off the surface a default point is sent, which tells listeners that the drag has no
        // valid target at present.
        emit pointMoved(m_draggedPoint, VPointOnTriangle());
    }
}

void VContextSelectPointOnTriangle2::onMouseRelease(QMouseEvent* event)
{
    if (m_pickMode != 1) {
        VContextNavigation::onMouseRelease(event);
        return;
    }
    // The index is saved and the drag state cleared before the signal, so a connected slot already
    // sees isDragging() as false and may replace the points.
    const int index = m_draggedPoint;
    m_pickMode = 0;
    m_draggedPoint = -1;
    if (m_overSurface && m_moved) {
        m_moved = false;
        emit pointMoveFinished(index, m_dragTarget);
    } else {
        emit pointMoveCanceled(index);
    }
}

} // namespace Velm
