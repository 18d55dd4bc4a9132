/*
 * Answers hierarchy queries at a leaf. The two list queries hand back the whole triangle list as
 * candidates without testing it, while findClosestPoint tightens a best distance shared with the
 * caller by reference. Cheap box tests, first on the leaf and then on each triangle, avoid
 * needless exact projections.
 */
#include "spatial/SBVHLeaf.h"

#include "spatial/ClosestPointsOnMesh.h"

#include <algorithm>

namespace SBVH {

namespace {

// The triangle's box lies beyond the best distance (with the same slack as
// the node test), so the triangle cannot be strictly nearer.
inline bool isTriangleBeyond(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& point,
                             float bestDistance)
{
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(std::min(a[i], b[i]), c[i]);
        const float hi = std::max(std::max(a[i], b[i]), c[i]);
        const float gap = lo - point[i] > 0.0f ? lo - point[i] : (point[i] - hi > 0.0f ? point[i] - hi : 0.0f);
        // With a best distance of 2 the limit is 4.0004: gaps (0, 2, 0) sum to 4 and stay, while
        // (1, 2, 0) sum to 5 and are skipped.
        squared += gap * gap;
    }
    return squared > bestDistance * bestDistance * 1.0001f;
}

} // namespace

QVector<int> SBVHLeaf::trianglesInBox(const SBVHBox&) const
{
    return triangles;
}

QVector<int> SBVHLeaf::nearestLeafTriangles(const QVector3D&) const
{
    return triangles;
}

// Returns -1 and leaves bestDistance and closest untouched unless some triangle is strictly
// nearer; on a tie the earlier one stays.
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
        if (isTriangleBeyond(v[c[0]], v[c[1]], v[c[2]], point, bestDistance))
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
    // The parallel builder uses parent to find the slot to replace; null marks a lone root leaf.
    links.append({this, parent});
}

} // namespace SBVH
