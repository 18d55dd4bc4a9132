#include "spatial/SBVHLeaf.h"

#include "spatial/ClosestPointsOnMesh.h"

namespace SBVH {

QVector<int> SBVHLeaf::trianglesInBox(const SBVHBox&) const
{
    return triangles;
}

QVector<int> SBVHLeaf::nearestLeafTriangles(const QVector3D&) const
{
    return triangles;
}

int SBVHLeaf::findClosestPoint(const QVector3D& point, const QVector<QVector3D>& vertices,
                               const QVector<int>& triangleIndices, float& bestDistance, QVector3D& closest) const
{
    int result = -1;
    if (isBeyond(bounds, point, bestDistance))
        return result;
    const QVector3D* v = vertices.constData();
    const int* corners = triangleIndices.constData();
    for (int t : triangles) {
        const int* c = corners + 3 * t;
        SBVHBox triangleBox(v[c[0]], v[c[1]], v[c[2]]);
        if (isBeyond(triangleBox, point, bestDistance))
            continue;
        const QVector3D q = closestPointOnTriangle(v[c[0]], v[c[1]], v[c[2]], point);
        const float d = (point - q).length();
        if (d < bestDistance) {
            bestDistance = d;
            closest = q;
            result = t;
        }
    }
    return result;
}

void SBVHLeaf::collectLeaves(QVector<SBVHLeafLink>& links, SBVHNonLeaf* parent)
{
    links.append({this, parent});
}

} // namespace SBVH
