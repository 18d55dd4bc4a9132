#pragma once
// The earlier point-picking context: on top of VContextNavigation's Alt
// bindings, a plain left click on the mesh adds a point, a plain left press
// on a point marker drags it over the surface, and Control+left click on a
// marker removes it. Every other press navigates. The context owns the list
// of points and reports changes by signals; a drag does not change the list
// (the owner applies pointMoveFinished). Nothing in the application
// constructs it; the pages pick with VContextNavigation2WithGeom.
//
// Ownership: borrows the widget, the camera and the ray tracer (built over
// the vertices given here, in model coordinates). Threads: GUI thread.
#include "gl/VContextNavigation.h"
#include "mesh/VPointOnTriangle.h"

#include <QMatrix4x4>

namespace Velm {

class VRayTracer;

class VContextSelectPointOnTriangle2 : public VContextNavigation
{
    Q_OBJECT
public:
    VContextSelectPointOnTriangle2(const QVector<QVector3D>& vertices, const QVector<int>& triangles,
                                   VRayTracer* tracer, const QMatrix4x4& modelMatrix, QWidget* viewportWidget,
                                   VCamera3D* camera, QObject* parent = nullptr);

    QVector<VPointOnTriangle> points() const { return m_points; }
    void setPoints(const QVector<VPointOnTriangle>& points);
    int pointCount() const { return m_points.size(); }
    // An index outside the list is ignored.
    void removePoint(int index);
    // Model coordinates of every point.
    QVector<QVector3D> pointPositions() const;
    bool isDragging() const { return m_pickMode == 1; }

    // Among the window points (pixels, depth) within radiusSquared of the
    // cursor the nearest in depth; the later one on equal depth; -1 for none
    // (Velm::pointUnderCursor of SurfacePicking.h).
    static int pointUnderCursor(const QPoint& cursor, const QVector<QVector3D>& windowPoints, float radiusSquared);

signals:
    void pointsChanged();
    void pointMoveStarted(int pointInd);
    void pointMoved(int pointInd, Velm::VPointOnTriangle point);
    void pointMoveFinished(int pointInd, Velm::VPointOnTriangle point);
    void pointMoveCanceled(int pointInd);

public slots:
    void onMousePress(QMouseEvent* event) override;
    void onMouseMove(QMouseEvent* event) override;
    void onMouseRelease(QMouseEvent* event) override;

private:
    bool pick(const QPoint& cursor, VPointOnTriangle* hit) const;

    int m_pickMode = 0;
    QVector<QVector3D> m_vertices;
    QVector<int> m_triangles;
    VRayTracer* m_rayTracer = nullptr;
    QMatrix4x4 m_modelMatrix;
    QVector<VPointOnTriangle> m_points;
    float m_pickRadius = 4.0f;
    int m_draggedPoint = -1;
    VPointOnTriangle m_dragTarget;
    bool m_overSurface = false;
    bool m_moved = false;
};

} // namespace Velm
