#include "spatial/ClosestPointsOnMesh.h"

#include "spatial/SBVHBox.h"
#include "spatial/SBVHMultithreadRecursiveBuilder.h"
#include "spatial/SBVHTree.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace SBVH {

const int kClosestPointsLeafSize = 32;

namespace {

// Qt's dot and cross products, term for term, but inlined: the closest-point
// test runs them a dozen times per triangle and Qt keeps them out of line.
inline float dot(const QVector3D& a, const QVector3D& b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

inline QVector3D cross(const QVector3D& a, const QVector3D& b)
{
    return QVector3D(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

// Parameter 0..1 of the point of segment from-to nearest to p (0 for a
// segment of no length).
float segmentParameter(const QVector3D& from, const QVector3D& to, const QVector3D& p)
{
    const QVector3D d = to - from;
    const float length2 = d.lengthSquared();
    if (!(length2 > 0.0f) || !std::isfinite(length2))
        return 0.0f;
    return std::min(std::max(dot(p - from, d) / length2, 0.0f), 1.0f);
}

QVector3D closestPointOnSegment(const QVector3D& from, const QVector3D& to, const QVector3D& p)
{
    return from + (to - from) * segmentParameter(from, to, p);
}

// Weights of q on the longest edge of a triangle without usable area (all on
// the first corner when the corners coincide).
QVector3D segmentWeights(const QVector3D corners[3], const QVector3D& q)
{
    int longest = 0;
    for (int k = 1; k < 3; ++k)
        if ((corners[(k + 1) % 3] - corners[k]).lengthSquared()
            > (corners[(longest + 1) % 3] - corners[longest]).lengthSquared())
            longest = k;
    const float t = segmentParameter(corners[longest], corners[(longest + 1) % 3], q);
    float weights[3] = {0.0f, 0.0f, 0.0f};
    weights[longest] = 1.0f - t;
    weights[(longest + 1) % 3] += t;
    return QVector3D(weights[0], weights[1], weights[2]);
}

QVector3D closestPointOnSegments(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& p)
{
    const QVector3D candidates[3] = {closestPointOnSegment(a, b, p), closestPointOnSegment(b, c, p),
                                     closestPointOnSegment(c, a, p)};
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if ((candidates[k] - p).lengthSquared() < (candidates[best] - p).lengthSquared())
            best = k;
    return candidates[best];
}

} // namespace

QVector3D closestPointOnTriangle(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& p)
{
    const QVector3D ab = b - a, ac = c - a, bc = c - b;
    const float snom = dot(p - a, ab), sdenom = dot(p - b, a - b);
    const float tnom = dot(p - a, ac), tdenom = dot(p - c, a - c);
    if (snom <= 0.0f && tnom <= 0.0f)
        return a;
    const float unom = dot(p - b, bc), udenom = dot(p - c, b - c);
    if (sdenom <= 0.0f && unom <= 0.0f)
        return b;
    if (tdenom <= 0.0f && udenom <= 0.0f)
        return c;
    const QVector3D n = cross(ab, ac);
    // Without area the region tests below divide 0 by 0 when two corners
    // coincide; the answer is the nearest point of the spanned segments.
    if (n.x() == 0.0f && n.y() == 0.0f && n.z() == 0.0f)
        return closestPointOnSegments(a, b, c, p);
    const float vc = dot(n, cross(a - p, b - p));
    if (vc <= 0.0f && snom >= 0.0f && sdenom >= 0.0f)
        return a + ab * snom / (snom + sdenom);
    const float va = dot(n, cross(b - p, c - p));
    if (va <= 0.0f && unom >= 0.0f && udenom >= 0.0f)
        return b + bc * unom / (unom + udenom);
    const float vb = dot(n, cross(c - p, a - p));
    if (vb <= 0.0f && tnom >= 0.0f && tdenom >= 0.0f)
        return a + ac * tnom / (tnom + tdenom);
    const float sum = vc + va + vb;
    const float u = va / sum;
    const float v = vb / sum;
    const float w = 1.0f - u - v;
    return u * a + v * b + w * c;
}

QVector3D closestPointWeights(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& q)
{
    // In double: for long thin triangles the single-precision system loses
    // every digit of the weights to cancellation.
    const double e0[3] = {double(b.x()) - a.x(), double(b.y()) - a.y(), double(b.z()) - a.z()};
    const double e1[3] = {double(c.x()) - a.x(), double(c.y()) - a.y(), double(c.z()) - a.z()};
    const double e2[3] = {double(q.x()) - a.x(), double(q.y()) - a.y(), double(q.z()) - a.z()};
    auto dot3 = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double d00 = dot3(e0, e0), d01 = dot3(e0, e1), d11 = dot3(e1, e1);
    const double d20 = dot3(e2, e0), d21 = dot3(e2, e1);
    const double denom = d00 * d11 - d01 * d01;
    // Below this share of d00 d11 the triangle is a segment for practical
    // purposes (its width is under 1e-5 of its length) and the system is
    // singular or nearly so.
    if (denom > 1e-10 * d00 * d11 && std::isfinite(denom)) {
        const double v = (d11 * d20 - d01 * d21) / denom;
        const double w = (d00 * d21 - d01 * d20) / denom;
        const double u = (1.0 - v) - w;
        return QVector3D(float(u), float(v), float(w));
    }
    const QVector3D corners[3] = {a, b, c};
    return segmentWeights(corners, q);
}

void clipTriangle(const QVector3D triangle[3], int axis, float position, SBVHBox& below, SBVHBox& above)
{
    for (int k = 0; k < 3; ++k) {
        const QVector3D& corner = triangle[k];
        const QVector3D& next = triangle[(k + 1) % 3];
        const float b = corner[axis];
        const float a = next[axis];
        if (position >= b)
            below.extend(corner);
        if (b >= position)
            above.extend(corner);
        if ((b < position && position < a) || (a < position && position < b)) {
            const float t = (position - b) * (1.0f / (a - b));
            const QVector3D crossing = corner + (next - corner) * t;
            below.extend(crossing);
            above.extend(crossing);
        }
    }
}

QVector<Velm::VPointOnTriangle> closestPointsOnTree(const QVector<QVector3D>& queryPoints, const SBVHTree& tree)
{
    QVector<Velm::VPointOnTriangle> result;
    result.reserve(queryPoints.size());
    for (const QVector3D& p : queryPoints) {
        QVector3D weights;
        const int t = tree.closestPointBarycentric(p, weights);
        result.append(t < 0 ? Velm::VPointOnTriangle() : Velm::VPointOnTriangle(t, weights.x(), weights.y()));
    }
    return result;
}

QVector<Velm::VPointOnTriangle> closestPointsOnMesh(const QVector<QVector3D>& queryPoints,
                                                    const QVector<QVector3D>& vertices,
                                                    const QVector<int>& triangleIndices)
{
    SBVHBuildSettings settings;
    settings.vertices = vertices;
    settings.triangleIndices = triangleIndices;
    settings.threadCount = omp_get_max_threads();
    // Leaves of 8 make the spatial splits list each triangle about seven
    // times; leaves of 32 halve the query time and quarter the build time on
    // scan-sized meshes, with the same closest points.
    settings.maxLeafSize = kClosestPointsLeafSize;
    SBVHMultithreadRecursiveBuilder builder(settings);
    SBVHTree tree(builder);
    return closestPointsOnTree(queryPoints, tree);
}

} // namespace SBVH
