#pragma once
// The interaction context of one side's viewport on the point-correspondence
// page: a click on the mesh adds a point (and its symmetric twin when the side
// has symmetry on), Ctrl+click on a point removes it (and its twin), dragging
// a point moves it (and its twin). Every event then goes on to the navigation
// it derives from, which keeps a click on the mesh from orbiting.
//
// The context keeps a working copy of the side's points but never commits a
// change: it reports additions and removals through pointsChanged and drags
// through the pointMove* signals; the view turns them into undoable commands
// and writes the committed list back with setPoints, signals blocked.
//
// Ownership: as its base (borrows widget and camera, owns tracer and
// symmetry data). Threads: GUI thread; runs inside the viewport's event
// filter. Failure: a click beside the mesh adds nothing; a drag released off
// the mesh or without moving is cancelled.

#include "gl/VContextNavigation2WithGeom.h"
#include "mesh/VPointOnTriangle.h"

#include <QVector>

namespace Velm {

class VContextSelectPointOnTriangle2ZBrush : public VContextNavigation2WithGeom
{
    Q_OBJECT

public:
    VContextSelectPointOnTriangle2ZBrush(const QVector<QVector3D>& vertices, const QVector<int>& triangles,
                                         const QMatrix4x4& modelMatrix, QWidget* viewportWidget, VCamera3D* camera,
                                         QObject* parent = nullptr);

    // Off: every event goes straight to the navigation (no picking).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    QVector<VPointOnTriangle> points() const { return m_points; }
    // Replaces the working list and emits pointsChanged.
    void setPoints(const QVector<VPointOnTriangle>& points);
    int pointCount() const { return m_points.size(); }
    // Positions on the context's vertices (model coordinates), in list order.
    QVector<QVector3D> pointPositions() const;
    bool isDragging() const { return m_moveState == 1; }

signals:
    void pointsChanged();
    void pointMoveStarted(int pointInd, int pointIndSymm);
    // Triangle index -1 while the cursor is off the surface.
    void pointMoved(int pointInd, Velm::VPointOnTriangle point);
    void pointMoveFinished(int pointInd, Velm::VPointOnTriangle point);
    void pointMoveCanceled(int pointInd);
    // true: a point is under the cursor, or one was just added or dropped.
    void pointMoveHovered(bool isHovered);

public slots:
    void onMousePress(QMouseEvent* event) override;
    void onMouseMove(QMouseEvent* event) override;
    void onMouseRelease(QMouseEvent* event) override;

private:
    int pointUnderCursor(const QPoint& cursor) const;
    bool twinOf(const VPointOnTriangle& point, VPointOnTriangle* twin) const;
    // Index of the existing point at the twin position of `point`, or -1.
    int existingTwinIndex(const VPointOnTriangle& point, const QVector<VPointOnTriangle>& among) const;
    void addPointAt(const QPoint& cursor);
    void removePoint(int index);
    void startDrag(int index);
    void dragStep(bool onMesh, const VPointOnTriangle& hit);
    void finishDrag();
    void setViewportCursor(int cursorIndex);

    int m_moveState = 0;
    QVector<VPointOnTriangle> m_points;
    float m_twinRadius = 0.0f;
    float m_pickRadius;
    int m_moveIndex = -1;
    int m_moveTwinIndex = -1;
    VPointOnTriangle m_movePoint;
    VPointOnTriangle m_moveTwinPoint;
    bool m_onSurface = false;
    bool m_moved = false;
    bool m_enabled = true;
};

} // namespace Velm
