#pragma once
// Picking on a mesh under a cursor pixel, projecting mesh points to window
// pixels through a 3D camera, and finding the projected point under a cursor
// (every view that picks points uses the same rule). The ray goes through the
// inverse model matrix into the mesh's own coordinates, so a tracer built over
// the model vertices serves every transform. Rays start on the camera's near
// plane. Pure functions over their arguments; GUI thread (the tracer's own
// rules).
#include "mesh/VPointOnTriangle.h"

#include <QMatrix4x4>
#include <QPoint>
#include <QSize>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VCamera3D;
class VRayTracer;

// Ray through the cursor pixel in model coordinates: origin on the near
// plane, origin + direction on the far plane.
void cursorRayInModelSpace(const QPoint& cursor, const QMatrix4x4& modelMatrix, const VCamera3D* camera,
                           const QSize& viewport, QVector3D* origin, QVector3D* direction);

// The nearest front-facing (or edge-on) hit under the cursor as a point on
// its triangle (weights of corners 0 and 1). False, with hit unchanged, when
// nothing is hit or the tracer or camera is null.
bool pickPointOnTriangle(const QPoint& cursor, const QMatrix4x4& modelMatrix, const VRayTracer* tracer,
                         const VCamera3D* camera, const QSize& viewport, VPointOnTriangle* hit);
bool pickPointOnTriangle(const QPoint& cursor, const QMatrix4x4& modelMatrix, const VRayTracer* tracer,
                         const VCamera3D* camera, const QSize& viewport, VPointOnTriangle& hit);

// Per point: x and y in window pixels (from the left and from the top, as
// mouse positions), z the NDC depth (-1 near plane, 1 far plane).
QVector<QVector3D> projectPointsToWindow(const QVector<QVector3D>& points, const QMatrix4x4& modelMatrix,
                                         const VCamera3D* camera, const QSize& viewport);

// Among the window points (as projectPointsToWindow gives them) whose x and y,
// truncated toward zero, lie within radiusSquared (squared pixels) of the
// cursor, the one nearest the camera (smallest z); the later one on equal
// depth; -1 for none. Points that project to no number or far off screen are
// never under the cursor.
int pointUnderCursor(const QPoint& cursor, const QVector<QVector3D>& windowPoints, float radiusSquared);

} // namespace Velm
