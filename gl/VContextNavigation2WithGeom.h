#pragma once
// Navigation with picking over one triangle mesh, the context of every page
// viewport that shows a mesh. On top of VContextNavigation2:
// - every press picks the surface under the cursor; a hit becomes the
//   rotation centre (a left click on the mesh only moves the centre);
// - a left press off the mesh orbits, Alt+left off the mesh pans; Shift
//   (held at the press, or pressed while dragging) snaps the orbit, releasing
//   it switches to the free orbit or, when the drag started with a modifier,
//   to roll; releasing Alt during a pan that started off the mesh zooms;
// - every move reports the surface point under the idle cursor and its
//   symmetric twin (sendPointsOverSurface, model coordinates; empty off the
//   mesh or while moving); off the mesh the rotate cursor shows;
// - owns the optional symmetry object and re-emits its detection signals.
//
// Ownership: owns the ray tracer (a dynamic scene over the context's own copy
// of the vertices, built at its first use, so that the view of a page that is
// never shown holds none, and brought up to date with the vertices when it is
// next used) and the symmetry object; borrows the widget and camera.
// Threads: GUI thread. Failure: vertex lists or masks whose size does not
// match the mesh are refused (false, a warning, nothing changed), since the
// tracer reads its buffers directly.
#include "gl/SurfacePicking.h"
#include "gl/VContextNavigation2.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/VCompressedRows.h"

#include <QMatrix4x4>

namespace Velm {

class VRayTracerEmbree;
class VSymmetryPoints;

class VContextNavigation2WithGeom : public VContextNavigation2
{
    Q_OBJECT
public:
    VContextNavigation2WithGeom(QWidget* viewportWidget, VCamera3D* camera, const QVector<QVector3D>& vertices,
                                const QVector<int>& triangles, const QMatrix4x4& modelMatrix,
                                QObject* parent = nullptr);
    ~VContextNavigation2WithGeom() override;

    // Same count as at construction; the tracer refits at its next use.
    bool setVertices(const QVector<QVector3D>& vertices);
    void setTransform(const QMatrix4x4& modelMatrix);
    // One flag per triangle; false cannot be hit.
    bool setTriangleMask(const QVector<bool>& mask);

    void initSymmetry(const VCompressedRows<int>& vertexPolygons, GeometryStack2::GeomStackTriangulated* mesh);
    // 0 none, 1 mirror, 2 topological (starts the detection); without
    // symmetry data emits symmDetectState(3).
    void detectSymmetry(int mode);
    void setSymmetryAxis(int axis);

    const QVector<QVector3D>& vertices() const { return m_vertices; }
    const QVector<QVector3D>& transformedVertices() const { return m_transformedVertices; }
    const QVector<int>& triangles() const { return m_triangles; }
    QMatrix4x4 modelMatrix() const { return m_modelMatrix; }
    // The tracer over the current vertices and mask, built on first use.
    VRayTracerEmbree* rayTracer() const;
    VSymmetryPoints* symmetry() const { return m_symmetry; }
    bool pressMissedSurface() const { return m_pressMissedSurface; }

    // The pick under a cursor pixel of this viewport.
    bool pick(const QPoint& cursor, VPointOnTriangle* hit) const;

signals:
    void sendPointsOverSurface(QVector<QVector3D> points);
    void symmDetectState(int state);
    void symmDetectStarted();
    void symmDetectFinished();

public slots:
    void onMousePress(QMouseEvent* event) override;
    void onMouseMove(QMouseEvent* event) override;
    void onMouseRelease(QMouseEvent* event) override;
    void onLeave(QEvent* event) override;
    void onKeyPress(QKeyEvent* event) override;
    void onKeyRelease(QKeyEvent* event) override;

protected:
    QVector<QVector3D> m_vertices;
    QVector<QVector3D> m_transformedVertices;
    QVector<int> m_triangles;
    QMatrix4x4 m_modelMatrix;
    VSymmetryPoints* m_symmetry = nullptr;
    bool m_pressedWithoutModifiers = true;
    bool m_buttonHeld = false;
    QPoint m_lastCursor;

private:
    QVector<bool> m_triangleMask;
    mutable VRayTracerEmbree* m_rayTracer = nullptr;
    mutable bool m_tracerBehind = false; // built over older vertices
};

} // namespace Velm
