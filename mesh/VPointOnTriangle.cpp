/*
 * Turns triangle-and-weight points into 3D positions, singly or as a list, and registers the type
 * with Qt's meta-type system. position() finds the three corners in a flat index array, three
 * entries per triangle, and leaves the blending to interpolateBarycentric.
 */
#include "mesh/VPointOnTriangle.h"

#include <QCoreApplication>

#include <cmath>

namespace Velm {

QVector3D VPointOnTriangle::position(const QVector<QVector3D>& vertices,
                                     const QVector<int>& triangleVertexIndices) const
{
    const int base = 3 * triangleIndex;
    // Triangle 2 uses entries 6 to 8, so a list of 8 entries is refused. The vertex numbers found
    // there are not tested and must fit vertices.
    if (triangleIndex < 0 || base + 2 >= triangleVertexIndices.size())
        return QVector3D();
    return interpolateBarycentric(u, v, vertices[triangleVertexIndices[base]],
                                  vertices[triangleVertexIndices[base + 1]], vertices[triangleVertexIndices[base + 2]]);
}

bool VPointOnTriangle::isOn(const QVector<int>& triangleVertexIndices) const
{
    // The integer division ignores an incomplete last triple: 8 entries count as two triangles.
    return triangleIndex >= 0 && triangleIndex < triangleVertexIndices.size() / 3 && std::isfinite(u)
           && std::isfinite(v);
}

QVector3D interpolateBarycentric(float u, float v, const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    // Deriving the third weight makes the three sum to 1 up to rounding; u = v = 0.25 gives w =
    // 0.5.
    const float w = (1.0f - u) - v;
    return QVector3D((u * a.x() + v * b.x()) + w * c.x(), (u * a.y() + v * b.y()) + w * c.y(),
                     (u * a.z() + v * b.z()) + w * c.z());
}

QVector<QVector3D> pointsOnTrianglesToPositions(const QVector<VPointOnTriangle>& points,
                                                const QVector<QVector3D>& vertices,
                                                const QVector<int>& triangleVertexIndices)
{
    QVector<QVector3D> positions;
    positions.reserve(points.size());
    // An invalid index still adds an entry, so positions[i] matches points[i].
    for (const VPointOnTriangle& point : points)
        positions.append(point.position(vertices, triangleVertexIndices));
    return positions;
}

void registerPointOnTriangleMetaTypes()
{
    qRegisterMetaType<VPointOnTriangle>("Velm::VPointOnTriangle");
    qRegisterMetaType<QVector<VPointOnTriangle>>("QVector<Velm::VPointOnTriangle>");
}

} // namespace Velm

namespace {

// Queued connections that carry points must work without every receiver
// remembering to register the type first.
void registerPointOnTriangleAtStartup()
{
    Velm::registerPointOnTriangleMetaTypes();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerPointOnTriangleAtStartup)
