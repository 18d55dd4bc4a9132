#include "modules/texture/TextureInputChecks.h"

#include "mesh/GeomStack.h"
#include "modules/texture/TextureUVLayout.h"
#include "spatial/VRayTracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace VelmPlugin {
namespace TextureInputChecks {

namespace {

// Fewer rays that find the scan than this tell nothing about its facing.
constexpr int kMinimumHits = 8;
// How far outside the square a coordinate may lie and still count as on its edge.
constexpr float kEdgeTolerance = 1e-4f;

bool cornersInside(const int* corners, int count)
{
    return corners[0] >= 0 && corners[1] >= 0 && corners[2] >= 0 && corners[0] < count && corners[1] < count
           && corners[2] < count;
}

QVector3D triangleNormal(const QVector<QVector3D>& vertices, const int* corners)
{
    const QVector3D& a = vertices[corners[0]];
    return QVector3D::crossProduct(vertices[corners[1]] - a, vertices[corners[2]] - a);
}

} // namespace

double signedVolume(const QVector<QVector3D>& vertices, const QVector<int>& triangles)
{
    const int count = vertices.size();
    double sum = 0.0;
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        const int* corners = triangles.constData() + t;
        if (!cornersInside(corners, count))
            continue;
        const QVector3D& a = vertices[corners[0]];
        const QVector3D& b = vertices[corners[1]];
        const QVector3D& c = vertices[corners[2]];
        // a . (b x c) in double: a large scan's small terms would vanish in float.
        const double bxcX = double(b.y()) * c.z() - double(b.z()) * c.y();
        const double bxcY = double(b.z()) * c.x() - double(b.x()) * c.z();
        const double bxcZ = double(b.x()) * c.y() - double(b.y()) * c.x();
        sum += a.x() * bxcX + a.y() * bxcY + a.z() * bxcZ;
    }
    return sum;
}

bool isClosedAndOriented(const QVector<int>& triangles)
{
    const int triangleCount = triangles.size() / 3;
    if (triangleCount == 0)
        return false;
    auto key = [](int from, int to) { return (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to); };
    std::vector<std::uint64_t> edges;
    edges.reserve(size_t(triangleCount) * 3);
    for (int t = 0; t < triangleCount; ++t) {
        const int* corners = triangles.constData() + 3 * t;
        if (corners[0] < 0 || corners[1] < 0 || corners[2] < 0)
            return false;
        for (int k = 0; k < 3; ++k)
            edges.push_back(key(corners[k], corners[(k + 1) % 3]));
    }
    std::sort(edges.begin(), edges.end());
    // A directed edge twice: two neighbours turned against each other, or more than two triangles on one edge.
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return false;
    for (std::uint64_t edge : edges) {
        const std::uint64_t reverse = (edge << 32) | (edge >> 32);
        if (!std::binary_search(edges.begin(), edges.end(), reverse))
            return false;
    }
    return true;
}

Facing scanFacing(const QVector<QVector3D>& scanVertices, const QVector<int>& scanTriangles,
                  const Velm::VRayTracer& scanTracer, const QVector<QVector3D>& baseVertices,
                  const QVector<QVector3D>& baseNormals, int samples)
{
    if (isClosedAndOriented(scanTriangles)) {
        const double volume = signedVolume(scanVertices, scanTriangles);
        if (volume != 0.0 && std::isfinite(volume))
            return volume < 0.0 ? Facing::Inward : Facing::Outward;
    }

    const int points = std::min(baseVertices.size(), baseNormals.size());
    const int scanCount = scanVertices.size();
    const int triangleCount = scanTriangles.size() / 3;
    const int step = std::max(1, points / std::max(1, samples));
    int hits = 0;
    int against = 0;
    const float reach = std::numeric_limits<float>::max();
    for (int i = 0; i < points; i += step) {
        const QVector3D& p = baseVertices[i];
        const QVector3D& n = baseNormals[i];
        if (!std::isfinite(n.lengthSquared()) || n.isNull() || !std::isfinite(p.lengthSquared()))
            continue;
        int nearest = -1;
        float nearestDistance = reach;
        for (const QVector3D& direction : {n, -n}) {
            int triangle = -1;
            float distance = 0.0f;
            if (scanTracer.intersect(p, direction, 0.0f, reach, 0, &triangle, &distance, nullptr, nullptr, nullptr)
                && distance < nearestDistance) {
                nearest = triangle;
                nearestDistance = distance;
            }
        }
        if (nearest < 0 || nearest >= triangleCount)
            continue;
        const int* corners = scanTriangles.constData() + 3 * nearest;
        if (!cornersInside(corners, scanCount))
            continue;
        const float facing = QVector3D::dotProduct(triangleNormal(scanVertices, corners), n);
        if (facing == 0.0f || !std::isfinite(facing))
            continue;
        ++hits;
        against += facing < 0.0f;
    }
    if (hits < kMinimumHits)
        return Facing::Unknown;
    return 2 * against > hits ? Facing::Inward : Facing::Outward;
}

QString inwardScanWarning()
{
    return QStringLiteral("The scan's faces point inward: the projection would give every texel the colour of the "
                          "far side. Flip the scan's faces in the host, then project.");
}

QString uvSquareWarning(const GeometryStack2::GeomStack& base, const QVector<bool>& polygonMask, int uOffset,
                        int vOffset)
{
    const float uLow = float(uOffset) - kEdgeTolerance;
    const float uHigh = float(uOffset) + 1.0f + kEdgeTolerance;
    const float vLow = float(-vOffset) - kEdgeTolerance;
    const float vHigh = float(1 - vOffset) + kEdgeTolerance;
    const QVector<int>& starts = base.polygonStarts;
    const QVector<int>& corners = base.polygonTexCoordIndices;
    const int coordCount = base.texCoords.size();
    bool outside = false;
    for (int p = 0; p + 1 < starts.size() && !outside; ++p) {
        if (!polygonMask.isEmpty() && (p >= polygonMask.size() || !polygonMask[p]))
            continue;
        const int end = std::min(starts[p + 1], int(corners.size()));
        for (int k = std::max(0, starts[p]); k < end; ++k) {
            const int index = corners[k];
            if (index < 0 || index >= coordCount)
                continue;
            const QVector2D uv = base.texCoords[index];
            if (!std::isfinite(uv.x()) || !std::isfinite(uv.y()))
                continue;
            if (uv.x() < uLow || uv.x() > uHigh || uv.y() < vLow || uv.y() > vHigh) {
                outside = true;
                break;
            }
        }
    }
    if (!outside)
        return QString();
    const int tiles = TextureUVLayout::occupiedTiles(base).size();
    return QStringLiteral("The base mesh's UVs leave the UV square the projection covers (u %1 to %2, v %3 to %4)%5: "
                          "every UV tile is projected into the one texture, where the tiles overlap.")
        .arg(uOffset)
        .arg(uOffset + 1)
        .arg(-vOffset)
        .arg(1 - vOffset)
        .arg(tiles > 1 ? QStringLiteral(" and lie in %1 tiles").arg(tiles) : QString());
}

} // namespace TextureInputChecks
} // namespace VelmPlugin
