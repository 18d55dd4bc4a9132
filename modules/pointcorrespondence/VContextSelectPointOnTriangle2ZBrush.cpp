/*
 * Turns mouse events on a viewport into edits of a list of points on triangles. A press adds a
 * point, removes one or starts a drag; moves feed dragStep while m_moveState is 1, and the release
 * goes to finishDrag, which reports the drag as finished or cancelled. Adding and removing change
 * m_points directly, whereas a drag only emits signals and leaves m_points alone until setPoints
 * brings a new list. Points are kept as triangle index and weights and become positions on demand,
 * for the cursor test and the twin search.
 */
#include "modules/pointcorrespondence/VContextSelectPointOnTriangle2ZBrush.h"

#include "gl/SurfacePicking.h"
#include "modules/pointcorrespondence/PointPickingRules.h"
#include "services/uiscale/PluginCursor.h"
#include "spatial/VSymmetryPoints.h"

#include <QMouseEvent>
#include <QWidget>

namespace Velm {

VContextSelectPointOnTriangle2ZBrush::VContextSelectPointOnTriangle2ZBrush(const QVector<QVector3D>& vertices,
                                                                           const QVector<int>& triangles,
                                                                           const QMatrix4x4& modelMatrix,
                                                                           QWidget* viewportWidget, VCamera3D* camera,
                                                                           QObject* parent)
    : VContextNavigation2WithGeom(viewportWidget, camera, vertices, triangles, modelMatrix, parent),
      m_twinRadius(twinRadiusOf(vertices)), m_pickRadius(kPointPickRadius)
{
    // Without a focus policy that includes clicks, clicking the widget would not give it the
    // keyboard focus.
    viewportWidget->setFocusPolicy(Qt::ClickFocus);
}

void VContextSelectPointOnTriangle2ZBrush::setPoints(const QVector<VPointOnTriangle>& points)
{
    m_points = points;
    emit pointsChanged();
}

QVector<QVector3D> VContextSelectPointOnTriangle2ZBrush::pointPositions() const
{
    return pointsOnTrianglesToPositions(m_points, m_vertices, m_triangles);
}

int VContextSelectPointOnTriangle2ZBrush::pointUnderCursor(const QPoint& cursor) const
{
    // Projected afresh on each call, so that the test follows the current camera and viewport
    // size. The index found here is used on m_points, so both conversions have to keep the list
    // order.
    const QVector<QVector3D> window = projectPointsToWindow(pointPositions(), m_modelMatrix, camera(), viewportSize());
    return Velm::pointUnderCursor(cursor, window, float(pickThreshold(m_pickRadius)));
}

bool VContextSelectPointOnTriangle2ZBrush::twinOf(const VPointOnTriangle& point, VPointOnTriangle* twin) const
{
    // With m_symmetry null no point has a twin, and *twin is left unwritten; callers read it only
    // after true.
    return m_symmetry && m_symmetry->findSymmetricPoint(point, *twin);
}

int VContextSelectPointOnTriangle2ZBrush::existingTwinIndex(const VPointOnTriangle& point,
                                                            const QVector<VPointOnTriangle>& among) const
{
    VPointOnTriangle twin;
    if (!twinOf(point, &twin))
        return -1;
    // Compared by position within a radius, not by triangle and weights, because a place on a
    // shared edge can be expressed on either of its triangles.
    return findPointNear(pointsOnTrianglesToPositions(among, m_vertices, m_triangles),
                         twin.position(m_vertices, m_triangles), m_twinRadius);
}

void VContextSelectPointOnTriangle2ZBrush::setViewportCursor(int cursorIndex)
{
    viewportWidget()->setCursor(pluginCursor(cursorIndex));
}

void VContextSelectPointOnTriangle2ZBrush::onMousePress(QMouseEvent* event)
{
    if (!m_enabled) {
        VContextNavigation2WithGeom::onMousePress(event);
        return;
    }
    const QPoint cursor = eventCursor(event);
    const int index = pointUnderCursor(cursor);
    const bool left = event->button() == Qt::LeftButton;
    // A point under the cursor claims the press whatever the button or modifiers, so no new point
    // lands on top of it. Presses other than plain left and Ctrl+left only reach the navigation.
    if (index >= 0) {
        if (left && event->modifiers() == Qt::NoModifier)
            startDrag(index);
        else if (left && event->modifiers() == Qt::ControlModifier)
            removePoint(index);
        VContextNavigation2WithGeom::onMousePress(event);
        return;
    }
    if (!left || event->modifiers() != Qt::NoModifier) {
        VContextNavigation2WithGeom::onMousePress(event);
        return;
    }
    addPointAt(cursor);
    setViewportCursor(PluginCursorStandard);
    VContextNavigation2WithGeom::onMousePress(event);
    emit pointMoveHovered(true);
}

void VContextSelectPointOnTriangle2ZBrush::onMouseMove(QMouseEvent* event)
{
    if (!m_enabled) {
        VContextNavigation2WithGeom::onMouseMove(event);
        return;
    }
    const QPoint cursor = eventCursor(event);
    VPointOnTriangle hit;
    const bool onMesh = pick(cursor, &hit);
    // The order of the two hover tests matters: over a point on the mesh both apply, and the
    // second leaves the standard cursor and a hovered state of true. The idle test keeps the cross
    // cursor from appearing while the navigation is busy.
    if (onMesh && mode() == ModeIdle) {
        setViewportCursor(PluginCursorCross);
        emit pointMoveHovered(false);
    }
    if (pointUnderCursor(cursor) >= 0) {
        setViewportCursor(PluginCursorStandard);
        emit pointMoveHovered(true);
    }
    // hit holds a picked place only when onMesh is true, so dragStep is given both.
    if (m_moveState == 1)
        dragStep(onMesh, hit);
    VContextNavigation2WithGeom::onMouseMove(event);
}

void VContextSelectPointOnTriangle2ZBrush::onMouseRelease(QMouseEvent* event)
{
    // finishDrag clears m_moveState, so a further release goes straight to the navigation.
    if (m_enabled && m_moveState == 1) {
        finishDrag();
        setViewportCursor(PluginCursorStandard);
        VContextNavigation2WithGeom::onMouseRelease(event);
        emit pointMoveHovered(true);
        return;
    }
    VContextNavigation2WithGeom::onMouseRelease(event);
}

void VContextSelectPointOnTriangle2ZBrush::addPointAt(const QPoint& cursor)
{
    VPointOnTriangle hit;
    // A miss returns before the signal, so listeners are not told of a change that did not happen.
    if (!pick(cursor, &hit))
        return;
    m_points.append(hit);
    // With symmetry one click appends two points but emits once, so both belong to one reported
    // change.
    VPointOnTriangle twin;
    if (twinOf(hit, &twin))
        m_points.append(twin);
    emit pointsChanged();
}

void VContextSelectPointOnTriangle2ZBrush::removePoint(int index)
{
    // Taken out before the twin search, because a point on the symmetry plane would otherwise find
    // itself. The twin's index then refers to the shortened list: with index 2 removed, a twin
    // formerly at 4 is found and removed at 3.
    const VPointOnTriangle removed = m_points.takeAt(index);
    const int twin = existingTwinIndex(removed, m_points);
    if (twin >= 0)
        m_points.removeAt(twin);
    emit pointsChanged();
}

void VContextSelectPointOnTriangle2ZBrush::startDrag(int index)
{
    m_moveState = 1;
    m_moveIndex = index;
    m_movePoint = m_points[index];
    m_moveTwinIndex = existingTwinIndex(m_movePoint, m_points);
    m_moveTwinPoint = m_moveTwinIndex >= 0 ? m_points[m_moveTwinIndex] : VPointOnTriangle();
    m_onSurface = true;
    // Set by the first dragStep. Until then a release takes the cancel branch of finishDrag,
    // although m_onSurface is already true.
    m_moved = false;
    emit pointMoveStarted(m_moveIndex, m_moveTwinIndex);
}

void VContextSelectPointOnTriangle2ZBrush::dragStep(bool onMesh, const VPointOnTriangle& hit)
{
    // Any move event during the drag counts, even one that ends where the drag began.
    m_moved = true;
    if (onMesh) {
        m_onSurface = true;
        m_movePoint = hit;
        emit pointMoved(m_moveIndex, hit);
        VPointOnTriangle twin;
        if (twinOf(hit, &twin)) {
            m_moveTwinPoint = twin;
            // Also without an existing twin (index -1): the view shows the
            // twin position all the same.
            emit pointMoved(m_moveTwinIndex, twin);
        }
        return;
    }
    // m_movePoint keeps the last hit, but a release now cancels. Coming back onto the mesh sets
    // the flag again and the drag goes on.
    m_onSurface = false;
    emit pointMoved(m_moveIndex, VPointOnTriangle());
    if (m_moveTwinIndex >= 0)
        emit pointMoved(m_moveTwinIndex, VPointOnTriangle());
}

void VContextSelectPointOnTriangle2ZBrush::finishDrag()
{
    // Copied and cleared before the signals go out, so that a slot calling back into the context
    // finds the drag already over and isDragging false.
    const int index = m_moveIndex;
    const int twinIndex = m_moveTwinIndex;
    m_moveState = 0;
    m_moveIndex = -1;
    m_moveTwinIndex = -1;
    if (m_onSurface && m_moved) {
        m_moved = false;
        emit pointMoveFinished(index, m_movePoint);
        if (twinIndex >= 0)
            emit pointMoveFinished(twinIndex, m_moveTwinPoint);
        return;
    }
    // Indices are enough here: the drag never wrote to m_points, so the old places are still in
    // the list.
    emit pointMoveCanceled(index);
    if (twinIndex >= 0)
        emit pointMoveCanceled(twinIndex);
}

} // namespace Velm
