/*
 * Judges the inputs of a projection and words the result for the user; it changes nothing and
 * keeps no state between calls. scanFacing first asks isClosedAndOriented whether signedVolume can
 * be relied on and otherwise lets rays from the base mesh vote. The UV side rests on squareReach,
 * which goes over the masked polygons once and records whether they leave the chosen square,
 * whether they reach into it, and where their centres lie. uvSquareWarning uses that before a
 * projection and emptyProjectionMessage after one that filled nothing, and offsetsHolding turns
 * the centres into offsets to try.
 */
#include "modules/texture/TextureInputChecks.h"

#include "mesh/GeomStack.h"
#include "modules/texture/TextureUVLayout.h"
#include "spatial/VRayTracer.h"

#include <QPoint>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace VelmPlugin {
namespace TextureInputChecks {

namespace {

// Fewer rays that find the scan than this tell nothing about its facing.
constexpr int kMinimumHits = 8;
// How far outside the square a coordinate may lie and still count as on its edge.
constexpr float kEdgeTolerance = 1e-4f;

// Expects three readable indices; it has to pass before any of them is used on an array of count
// entries.
bool cornersInside(const int* corners, int count)
{
    return corners[0] >= 0 && corners[1] >= 0 && corners[2] >= 0 && corners[0] < count && corners[1] < count
           && corners[2] < count;
}

// Not normalised: the length is twice the triangle's area, and scanFacing needs only the sign
// against another vector. A triangle without area gives a zero vector. The corners must have
// passed cornersInside.
QVector3D triangleNormal(const QVector<QVector3D>& vertices, const int* corners)
{
    const QVector3D& a = vertices[corners[0]];
    return QVector3D::crossProduct(vertices[corners[1]] - a, vertices[corners[2]] - a);
}

} // namespace

// Each triangle adds six times the signed volume of the tetrahedron it forms with the origin; over
// a closed surface the parts outside cancel. The triangle (1,0,0), (0,1,0), (0,0,1) adds 1, for a
// tetrahedron of volume 1/6. On an open surface the sum depends on where the origin lies, so
// scanFacing calls this only after isClosedAndOriented.
double signedVolume(const QVector<QVector3D>& vertices, const QVector<int>& triangles)
{
    const int count = vertices.size();
    double sum = 0.0;
    // An incomplete triple at the end of the list is left out.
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

// Edges are matched by vertex index, not by position, so a scan that stores its seam vertices
// twice counts as open and scanFacing goes on to its rays.
bool isClosedAndOriented(const QVector<int>& triangles)
{
    const int triangleCount = triangles.size() / 3;
    if (triangleCount == 0)
        return false;
    // Puts the start vertex in the upper 32 bits and the end vertex in the lower: the edge 1 to 2
    // becomes 0x0000000100000002. One integer per directed edge makes sorting and searching cheap.
    auto key = [](int from, int to) { return (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to); };
    std::vector<std::uint64_t> edges;
    edges.reserve(size_t(triangleCount) * 3);
    for (int t = 0; t < triangleCount; ++t) {
        const int* corners = triangles.constData() + 3 * t;
        // The vertex count is not known here, so only negative indices can be refused;
        // signedVolume checks the upper bound itself.
        if (corners[0] < 0 || corners[1] < 0 || corners[2] < 0)
            return false;
        for (int k = 0; k < 3; ++k)
            edges.push_back(key(corners[k], corners[(k + 1) % 3]));
    }
    // Both adjacent_find and binary_search below depend on this order.
    std::sort(edges.begin(), edges.end());
    // A directed edge twice: two neighbours turned against each other, or more than two triangles on one edge.
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return false;
    for (std::uint64_t edge : edges) {
        // Swapping the halves gives the same edge walked the other way. As duplicates are already
        // ruled out, finding it once means that exactly two triangles share the edge, in opposite
        // directions.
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
        // A flat closed surface has volume 0 and overflowing coordinates give no finite one;
        // neither has a usable sign, so the rays decide.
        if (volume != 0.0 && std::isfinite(volume))
            return volume < 0.0 ? Facing::Inward : Facing::Outward;
    }

    const int points = std::min(baseVertices.size(), baseNormals.size());
    const int scanCount = scanVertices.size();
    const int triangleCount = scanTriangles.size() / 3;
    // Spreads the starting points over the whole list: 5120 points and 512 samples give a step of
    // 10. Fewer points than samples would give 0 and a loop without end, hence the outer max; the
    // inner one keeps a sample count of 0 from being a divisor.
    const int step = std::max(1, points / std::max(1, samples));
    int hits = 0;
    int against = 0;
    const float reach = std::numeric_limits<float>::max();
    for (int i = 0; i < points; i += step) {
        const QVector3D& p = baseVertices[i];
        const QVector3D& n = baseNormals[i];
        // The squared length is not finite as soon as one component is not, so one test covers all
        // three. A zero normal gives the ray no direction.
        if (!std::isfinite(n.lengthSquared()) || n.isNull() || !std::isfinite(p.lengthSquared()))
            continue;
        int nearest = -1;
        float nearestDistance = reach;
        // The scan may lie on either side of the base surface, so both ways are tried and the
        // nearer hit wins. Both directions have the same length, which keeps their distances
        // comparable.
        for (const QVector3D& direction : {n, -n}) {
            int triangle = -1;
            float distance = 0.0f;
            if (scanTracer.intersect(p, direction, 0.0f, reach, 0, &triangle, &distance, nullptr, nullptr, nullptr)
                && distance < nearestDistance) {
                nearest = triangle;
                nearestDistance = distance;
            }
        }
        // Still -1 when neither ray hit. The upper bound matters because the index comes from the
        // tracer, while the corners are read from the list passed in.
        if (nearest < 0 || nearest >= triangleCount)
            continue;
        const int* corners = scanTriangles.constData() + 3 * nearest;
        if (!cornersInside(corners, scanCount))
            continue;
        // Negative when the triangle is turned against the base: a base normal (0,0,1) and a
        // triangle normal (0,0,-2) give -2. Zero means edge-on or without area and casts no vote.
        const float facing = QVector3D::dotProduct(triangleNormal(scanVertices, corners), n);
        if (facing == 0.0f || !std::isfinite(facing))
            continue;
        ++hits;
        against += facing < 0.0f;
    }
    if (hits < kMinimumHits)
        return Facing::Unknown;
    // Inward needs a strict majority: of 10 hits, 6 against give Inward, while 5 against leave the
    // scan Outward.
    return 2 * against > hits ? Facing::Inward : Facing::Outward;
}

QString inwardScanWarning()
{
    return QStringLiteral("The scan's faces point inward: the projection would give every texel the colour of the "
                          "far side. Flip the scan's faces in the host, then project.");
}

namespace {

// Where the texture coordinates of the polygons with a true mask entry lie with
// respect to the UV square that the offsets choose.
struct SquareReach
{
    bool outside = false;       // a corner lies outside the square (edges included)
    bool inside = false;        // a polygon's box overlaps the square by more than its edge
    QVector<QVector2D> centres; // of the polygons' corners, one a polygon
};

SquareReach squareReach(const GeometryStack2::GeomStack& base, const QVector<bool>& polygonMask, int uOffset,
                        int vOffset)
{
    const float uLow = float(uOffset);
    const float uHigh = float(uOffset) + 1.0f;
    // v runs against the offset, as in projectTile: a V Offset of 1 covers v from -1 to 0.
    const float vLow = float(-vOffset);
    const float vHigh = float(1 - vOffset);
    const QVector<int>& starts = base.polygonStarts;
    const QVector<int>& corners = base.polygonTexCoordIndices;
    const int coordCount = base.texCoords.size();
    SquareReach reach;
    for (int p = 0; p + 1 < starts.size(); ++p) {
        // An empty mask admits every polygon, but a mask that is too short leaves out the polygons
        // past its end.
        if (!polygonMask.isEmpty() && (p >= polygonMask.size() || !polygonMask[p]))
            continue;
        const int end = std::min(starts[p + 1], int(corners.size()));
        // Starting from the opposite extremes lets the first usable corner set both bounds.
        QVector2D low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        QVector2D high(std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest());
        QVector2D sum;
        int count = 0;
        // The range is clamped to the index list at both ends, so damaged polygon starts cannot
        // lead to reads outside it.
        for (int k = std::max(0, starts[p]); k < end; ++k) {
            const int index = corners[k];
            if (index < 0 || index >= coordCount)
                continue;
            const QVector2D uv = base.texCoords[index];
            if (!std::isfinite(uv.x()) || !std::isfinite(uv.y()))
                continue;
            low = QVector2D(std::min(low.x(), uv.x()), std::min(low.y(), uv.y()));
            high = QVector2D(std::max(high.x(), uv.x()), std::max(high.y(), uv.y()));
            sum += uv;
            ++count;
        }
        // Without a usable corner the bounds still hold their starting extremes and the mean would
        // divide by zero, so the polygon counts neither as outside nor as inside.
        if (count == 0)
            continue;
        reach.centres.append(sum / float(count));
        // The tolerance widens the square here, so a corner at u = 1.00005 in the square 0 to 1 is
        // not reported.
        reach.outside = reach.outside || low.x() < uLow - kEdgeTolerance || high.x() > uHigh + kEdgeTolerance
                        || low.y() < vLow - kEdgeTolerance || high.y() > vHigh + kEdgeTolerance;
        // Here the tolerance narrows the square: a polygon from u 1 to 2 only touches the square 0
        // to 1 and is not inside, since 1 is not below 0.9999. A polygon across the border sets
        // both flags.
        reach.inside = reach.inside
                       || (low.x() < uHigh - kEdgeTolerance && high.x() > uLow + kEdgeTolerance
                           && low.y() < vHigh - kEdgeTolerance && high.y() > vLow + kEdgeTolerance);
    }
    return reach;
}

// "u 1 to 2, v 0 to 1": the square of the offsets.
QString squareText(int uOffset, int vOffset)
{
    return QStringLiteral("u %1 to %2, v %3 to %4").arg(uOffset).arg(uOffset + 1).arg(-vOffset).arg(1 - vOffset);
}

// The offsets whose squares hold the centres, as the user sets them: tile (i, j),
// u from i and v from j, is the square of U Offset i and V Offset -j (v counts
// upwards, V Offset downwards). Only offsets the sliders reach (-10 to 10), at
// most three.
QString offsetsHolding(const QVector<QVector2D>& centres)
{
    constexpr int kLargestOffset = 10;
    constexpr int kListed = 3;
    QStringList pairs;
    bool more = false;
    for (const QPoint& tile : TextureUVLayout::occupiedTiles(centres)) {
        // Tiles the sliders cannot reach are dropped before counting, so they neither use up one
        // of the three places nor cause the "and others".
        if (std::abs(tile.x()) > kLargestOffset || std::abs(tile.y()) > kLargestOffset)
            continue;
        if (pairs.size() == kListed) {
            more = true;
            break;
        }
        pairs << QStringLiteral("U Offset %1 and V Offset %2").arg(tile.x()).arg(-tile.y());
    }
    // With no tile in reach there is nothing to suggest, and the caller's message simply ends
    // without this sentence.
    if (pairs.isEmpty())
        return QString();
    return QStringLiteral(" The UVs lie in the square%1 of %2%3.")
        .arg(pairs.size() > 1 ? QStringLiteral("s") : QString())
        .arg(pairs.join(QStringLiteral("; ")))
        .arg(more ? QStringLiteral("; and others") : QString());
}

} // namespace

QString uvSquareWarning(const GeometryStack2::GeomStack& base, const QVector<bool>& polygonMask, int uOffset,
                        int vOffset)
{
    const SquareReach reach = squareReach(base, polygonMask, uOffset, vOffset);
    // Also the way out when no polygon had usable coordinates: nothing was found outside, so there
    // is no warning.
    if (!reach.outside)
        return QString();
    const QString square = QStringLiteral("The base mesh's UVs leave the UV square the projection covers (%1, "
                                          "chosen by U Offset and V Offset)")
                               .arg(squareText(uOffset, vOffset));
    if (!reach.inside)
        return square + QStringLiteral(": none lie in it, so Project would fill no texel.")
               + offsetsHolding(reach.centres);
    // Counted from centres, so this can be 1 although corners lie outside: a polygon from u 0.8 to
    // 1.1 has its centre at 0.95, in the first tile. The tile count is then left out of the text.
    const int tiles = TextureUVLayout::occupiedTiles(reach.centres).size();
    return square
           + QStringLiteral("%1: Project fills that square only, and the UVs outside it get no texture.")
                 .arg(tiles > 1 ? QStringLiteral(" and lie in %1 tiles").arg(tiles) : QString());
}

QString emptyProjectionMessage(const GeometryStack2::GeomStack& base, const QVector<bool>& polygonMask, int uOffset,
                               int vOffset, bool distanceLimited)
{
    const SquareReach reach = squareReach(base, polygonMask, uOffset, vOffset);
    // Asked first because projectTile casts no ray at the scan for a texel without a base
    // triangle, so with no UVs in the square the distance limit cannot be the cause. A base
    // without usable coordinates ends here too, with no offsets listed.
    if (!reach.inside)
        return QStringLiteral("The projection filled no texel: no UVs of the base mesh lie in the UV square that "
                              "U Offset and V Offset choose (%1).")
                   .arg(squareText(uOffset, vOffset))
               + offsetsHolding(reach.centres);
    return distanceLimited ? QStringLiteral("The projection filled no texel: no ray along the base mesh's normals met "
                                            "the scan within the distance that Limit Distance sets.")
                           : QStringLiteral("The projection filled no texel: no ray along the base mesh's normals met "
                                            "the scan.");
}

} // namespace TextureInputChecks
} // namespace VelmPlugin
