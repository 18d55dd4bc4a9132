#pragma once
// A point on a triangulated mesh named by its triangle and two barycentric
// weights, so that it stays on the surface when the vertices move. Weight u
// belongs to the triangle's corner 0, v to corner 1 and 1 - u - v to corner 2;
// a ray hit (hu, hv) on corners 1 and 2 becomes (t, 1 - hu - hv, hu).
//
// Contract: a plain value; any thread may use its own copies. triangleIndex
// -1 means "no point"; such a point has no position. Points that come from
// outside (files) are checked with isOn() first; position() answers the
// origin for a triangle index outside the list rather than read past it.
// Weights are not clamped: values outside 0..1 extrapolate in the
// triangle's plane.

#include <QMetaType>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VPointOnTriangle
{
public:
    VPointOnTriangle() = default;
    VPointOnTriangle(int triangleIndex, float u, float v) : triangleIndex(triangleIndex), u(u), v(v) {}

    // Exact comparison, no tolerance.
    bool operator==(const VPointOnTriangle& other) const
    {
        return triangleIndex == other.triangleIndex && u == other.u && v == other.v;
    }
    bool operator!=(const VPointOnTriangle& other) const { return !(*this == other); }

    QVector3D position(const QVector<QVector3D>& vertices, const QVector<int>& triangleVertexIndices) const;
    // True when the point names a triangle of the list and its weights are
    // finite numbers.
    bool isOn(const QVector<int>& triangleVertexIndices) const;

    int triangleIndex = -1;
    float u = 0.0f;
    float v = 0.0f;
};

// (u * a + v * b) + (1 - u - v) * c, in float.
QVector3D interpolateBarycentric(float u, float v, const QVector3D& a, const QVector3D& b, const QVector3D& c);

QVector<QVector3D> pointsOnTrianglesToPositions(const QVector<VPointOnTriangle>& points,
                                                const QVector<QVector3D>& vertices,
                                                const QVector<int>& triangleVertexIndices);

// Makes the point and its list usable in queued signal connections. Runs
// automatically when the application object is created; calling it again is
// harmless.
void registerPointOnTriangleMetaTypes();

} // namespace Velm

Q_DECLARE_METATYPE(Velm::VPointOnTriangle)
