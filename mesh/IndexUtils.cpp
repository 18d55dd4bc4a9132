/*
 * Derives triangles, selections, normals, edge twins, boundaries and neighbour rows from the flat
 * corner arrays of a polygon mesh. The small helpers at the top supply the polygon count, the
 * corner total and the walks over corner edges and listed polygons. Edge questions go through one
 * sorted edge list: sortedCornerEdges feeds cornerTwins, and both boundary functions read the
 * twins. validateCornerArrays is the range check; the other functions index straight into the
 * arrays, so data from outside has to pass it first.
 */
#include "mesh/IndexUtils.h"

#include "mesh/MaskUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace GeometryStack2 {

namespace {

// The starts hold one entry more than there are polygons: {0, 4, 7} describes two. The clamp turns
// the -1 of an empty array into 0.
int polygonCountOf(const QVector<int>& polygonStarts)
{
    return std::max(0, polygonStarts.size() - 1);
}

// The last start is the end of the last polygon, so {0, 4, 7} gives 7 corners.
int cornerTotalOf(const QVector<int>& polygonStarts)
{
    return polygonStarts.isEmpty() ? 0 : polygonStarts.last();
}

// visit(corner, from, to) for the edge of every corner, in walk order.
template <typename Visit>
void forEachCornerEdge(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, Visit visit)
{
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p) {
        const int s = polygonStarts[p];
        const int n = polygonStarts[p + 1] - s;
        // The modulo closes the polygon: in a quad starting at 4, j = 3 gives the edge from corner
        // 7 back to corner 4. An empty polygon never enters the loop, so there is no division by
        // zero. A polygon of one corner yields an edge from its value to itself.
        for (int j = 0; j < n; ++j)
            visit(s + j, cornerValues[s + j], cornerValues[s + (j + 1) % n]);
    }
}

// One use of an undirected edge. Ordering the ends drops the walking direction, so 5 to 2 and 2 to
// 5 both get the key (2, 5).
struct CornerEdge
{
    int low;
    int high;
    int corner;
    bool operator<(const CornerEdge& o) const
    {
        if (low != o.low)
            return low < o.low;
        if (high != o.high)
            return high < o.high;
        // std::sort is not stable, so the corner has to be part of the order. cornerTwins relies
        // on the lowest corner coming first in each group.
        return corner < o.corner;
    }
};

// Every corner edge with its key, sorted by key and then by corner, so each
// group of equal keys lists its uses in walk order. Sorting replaces the
// ordered map of keys and gives the same first-use order within a key.
std::vector<CornerEdge> sortedCornerEdges(const QVector<int>& cornerValues, const QVector<int>& polygonStarts)
{
    std::vector<CornerEdge> edges;
    edges.reserve(size_t(cornerTotalOf(polygonStarts)));
    forEachCornerEdge(cornerValues, polygonStarts, [&](int corner, int a, int b) {
        edges.push_back({std::min(a, b), std::max(a, b), corner});
    });
    std::sort(edges.begin(), edges.end());
    return edges;
}

// A polygon listed twice is visited twice, so visit must tolerate repeats; the callers here write
// one fixed value. Listed polygons must be below the polygon count, because the start after each
// is read too.
template <typename Visit>
void forEachCorner(const QVector<int>& polygonStarts, const QVector<int>& polygonList, Visit visit)
{
    for (int p : polygonList)
        for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c)
            visit(c);
}

} // namespace

bool validateCornerArrays(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int valueCount,
                          QString* message)
{
    // Returning false lets each check set the message and leave in a single statement.
    auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        return false;
    };
    // The empty test must come first, since first() and last() need an element. Starts of {0} with
    // no corners pass as a mesh without polygons.
    if (polygonStarts.isEmpty() || polygonStarts.first() != 0 || polygonStarts.last() != cornerValues.size())
        return fail(QStringLiteral("Polygon starts do not match the %1 polygon corners.").arg(cornerValues.size()));
    // Together with the fixed first and last entries, this keeps every start within 0 ..
    // cornerValues.size(), so later walks over polygon ranges stay inside the corner array.
    for (int p = 0; p + 1 < polygonStarts.size(); ++p)
        if (polygonStarts[p + 1] < polygonStarts[p])
            return fail(QStringLiteral("Polygon %1 has a negative corner count.").arg(p));
    for (int c = 0; c < cornerValues.size(); ++c)
        if (cornerValues[c] < 0 || cornerValues[c] >= valueCount)
            return fail(QStringLiteral("Corner %1 refers to index %2 outside 0 .. %3.")
                            .arg(c)
                            .arg(cornerValues[c])
                            .arg(valueCount - 1));
    return true;
}

// Sizes 4, 3 and 5 give 2 + 1 + 3 = 6. The sum matches the output of triangulatePolygons when
// every polygon has at least two corners; a one-corner polygon adds -1 and an empty one -2.
int countTriangles(const QVector<int>& polygonStarts)
{
    int count = 0;
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p)
        count += polygonStarts[p + 1] - polygonStarts[p] - 2;
    return count;
}

QVector<int> triangulatePolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                 QVector<int>* trianglePolygons)
{
    // Polygons with fewer than three corners add negative terms to
    // countTriangles; count the real triangles for the reservation.
    int triangles = 0;
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p)
        triangles += std::max(0, polygonStarts[p + 1] - polygonStarts[p] - 2);
    QVector<int> result;
    result.reserve(3 * triangles);
    if (trianglePolygons) {
        trianglePolygons->clear();
        trianglePolygons->reserve(triangles);
    }
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p) {
        const int s = polygonStarts[p];
        const int n = polygonStarts[p + 1] - s;
        // A pentagon gives (0, 1, 2), (0, 2, 3) and (0, 3, 4) relative to s, keeping the polygon's
        // winding. Fewer than three corners give no pass. Triangle t sits at result[3 * t], in
        // step with entry t of trianglePolygons.
        for (int k = 1; k + 1 < n; ++k) {
            result.append(cornerValues[s]);
            result.append(cornerValues[s + k]);
            result.append(cornerValues[s + k + 1]);
            if (trianglePolygons)
                trianglePolygons->append(p);
        }
    }
    return result;
}

// With n = 0 the result is {0}, which is still a valid starts array for no polygons.
QVector<int> triangleStarts(int n)
{
    QVector<int> starts(n + 1);
    for (int i = 0; i <= n; ++i)
        starts[i] = 3 * i;
    return starts;
}

QVector<int> cornerIdentityIndices(const QVector<int>& polygonStarts)
{
    return identityIndices(cornerTotalOf(polygonStarts));
}

QVector<int> polygonSizesFromStarts(const QVector<int>& polygonStarts)
{
    QVector<int> sizes(polygonCountOf(polygonStarts));
    for (int p = 0; p < sizes.size(); ++p)
        sizes[p] = polygonStarts[p + 1] - polygonStarts[p];
    return sizes;
}

// A polygon that uses a vertex at two corners counts twice, so this is not the number of polygons
// around the vertex.
QVector<int> vertexCornerCounts(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int vertexCount)
{
    QVector<int> counts(vertexCount, 0);
    for (int c = 0; c < cornerTotalOf(polygonStarts); ++c)
        ++counts[cornerValues[c]];
    return counts;
}

// With value false the result is inverted: false on the listed polygons and true everywhere else.
QVector<bool> polygonListToCornerMask(const QVector<int>& polygonStarts, const QVector<int>& polygonList, bool value)
{
    QVector<bool> mask(cornerTotalOf(polygonStarts), !value);
    forEachCorner(polygonStarts, polygonList, [&](int c) { mask[c] = value; });
    return mask;
}

// Going through a mask makes the result independent of the order and repeats of polygonList: {2,
// 0, 2} gives the same corners as {0, 2}.
QVector<int> cornersOfPolygons(const QVector<int>& polygonStarts, const QVector<int>& polygonList)
{
    return maskToIndices(polygonListToCornerMask(polygonStarts, polygonList, true), true);
}

// The two overloads take their arguments in different orders. Three of them are QVector<int>, so
// the compiler does not notice when they are swapped.
QVector<bool> polygonListToVertexMask(const QVector<int>& polygonList, const QVector<int>& polygonStarts,
                                      const QVector<int>& cornerValues, int vertexCount)
{
    return polygonListToVertexMask(cornerValues, polygonStarts, vertexCount, polygonList, true);
}

// Only listed polygons write, so a vertex shared by a listed and an unlisted polygon ends up with
// value.
QVector<bool> polygonListToVertexMask(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                      int vertexCount, const QVector<int>& polygonList, bool value)
{
    QVector<bool> mask(vertexCount, !value);
    forEachCorner(polygonStarts, polygonList, [&](int c) { mask[cornerValues[c]] = value; });
    return mask;
}

QVector<int> verticesOfPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int vertexCount,
                                const QVector<int>& polygonList)
{
    return maskToIndices(polygonListToVertexMask(cornerValues, polygonStarts, vertexCount, polygonList, true), true);
}

// One flagged polygon is enough to set a vertex; polygonMaskToInnerVertexMask is the strict
// counterpart. polygonMask needs an entry for each polygon.
QVector<bool> polygonMaskToVertexMask(const QVector<bool>& polygonMask, const QVector<int>& cornerValues,
                                      const QVector<int>& polygonStarts, int vertexCount)
{
    QVector<bool> mask(vertexCount, false);
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p)
        if (polygonMask[p])
            for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c)
                mask[cornerValues[c]] = true;
    return mask;
}

QVector<bool> polygonMaskToInnerVertexMask(const QVector<bool>& polygonMask, const QVector<int>& cornerValues,
                                           const QVector<int>& polygonStarts, int vertexCount)
{
    QVector<int> all(vertexCount, 0);
    QVector<int> flagged(vertexCount, 0);
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p) {
        for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c) {
            ++all[cornerValues[c]];
            if (polygonMask[p])
                ++flagged[cornerValues[c]];
        }
    }
    QVector<bool> mask(vertexCount, false);
    // A vertex with four corners, three of them in flagged polygons, stays out. The test for
    // all[v] > 0 excludes vertices that no polygon uses, which would otherwise pass as 0 == 0.
    for (int v = 0; v < vertexCount; ++v)
        mask[v] = all[v] > 0 && all[v] == flagged[v];
    return mask;
}

QVector<bool> findPolygonsWithRepeatedVertices(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                               int valueCount)
{
    const int polygonCount = polygonCountOf(polygonStarts);
    QVector<bool> repeated(polygonCount, false);
    // One flag array serves all polygons. Each polygon resets only the flags of its own corners,
    // so the work grows with the corners and not with polygons times values.
    std::vector<char> seen(size_t(std::max(0, valueCount)), 0);
    for (int p = 0; p < polygonCount; ++p) {
        const int s = polygonStarts[p];
        const int e = polygonStarts[p + 1];
        for (int c = s; c < e; ++c) {
            char& flag = seen[size_t(cornerValues[c])];
            if (flag) {
                repeated[p] = true;
                break;
            }
            flag = 1;
        }
        // This must run after an early break as well. A flag left set would make the next polygon
        // using that vertex look repeated; clearing flags that were never set does no harm.
        for (int c = s; c < e; ++c)
            seen[size_t(cornerValues[c])] = 0;
    }
    return repeated;
}

QVector3D computeFaceNormal(QVector3D a, QVector3D b)
{
    const double ax = a.x(), ay = a.y(), az = a.z();
    const double bx = b.x(), by = b.y(), bz = b.z();
    const double x = ay * bz - az * by;
    const double y = az * bx - ax * bz;
    const double z = ax * by - ay * bx;
    const double q = x * x + y * y + z * z;
    // q is the squared length of the cross product, so the cutoff is a length of 1e-6. It depends
    // on edge lengths as well as on the angle: perpendicular edges of 0.0005 give q = 6.25e-14 and
    // a zero normal.
    if (std::fabs(q) <= 1e-12)
        return QVector3D();
    const double length = std::sqrt(q);
    return QVector3D(float(x / length), float(y / length), float(z / length));
}

namespace {

// The normals of the n corners of the polygon whose corners start at s, into out.
void polygonCornerNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices, int s, int n,
                          QVector3D* out)
{
    for (int j = 0; j < n; ++j) {
        const QVector3D P = vertices[polygonVertexIndices[s + j]];
        // Scaling both edges by 1000 multiplies q by 1e12 and leaves the direction alone, so small
        // polygons get past the cutoff in computeFaceNormal. Perpendicular edges of 0.0005 become
        // 0.5, and q is 0.0625.
        const QVector3D a = (vertices[polygonVertexIndices[s + (j + 1) % n]] - P) * 1000.0f;
        // Adding n before subtracting keeps the index from going negative: j = 0 in a quad gives
        // 3. Next edge times previous edge fixes the sign, so reversing a polygon's winding flips
        // its normals. With two corners both edges are the same and the normal is zero.
        const QVector3D b = (vertices[polygonVertexIndices[s + (n + j - 1) % n]] - P) * 1000.0f;
        out[j] = computeFaceNormal(a, b);
    }
}

} // namespace

QVector<QVector3D> computeCornerNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                                        const QVector<int>& polygonStarts)
{
    QVector<QVector3D> normals(polygonVertexIndices.size(), QVector3D());
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p)
        polygonCornerNormals(vertices, polygonVertexIndices, polygonStarts[p], polygonStarts[p + 1] - polygonStarts[p],
                             normals.data() + polygonStarts[p]);
    return normals;
}

QVector<QVector3D> computeCornerNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                                        const QVector<int>& polygonStarts, int firstPolygon, int endPolygon)
{
    // Leaving here keeps an empty range from reading polygonStarts at all.
    if (firstPolygon >= endPolygon)
        return {};
    // The output is shifted so that the range's first corner lands at 0. For starts {0, 4, 7, 10}
    // and polygons 1 to 2 there are 10 - 4 = 6 normals, and polygon 2 writes from 7 - 4 = 3.
    // Results of adjoining ranges, joined in order, equal the whole-mesh result.
    const int firstCorner = polygonStarts[firstPolygon];
    QVector<QVector3D> normals(polygonStarts[endPolygon] - firstCorner, QVector3D());
    for (int p = firstPolygon; p < endPolygon; ++p)
        polygonCornerNormals(vertices, polygonVertexIndices, polygonStarts[p], polygonStarts[p + 1] - polygonStarts[p],
                             normals.data() + polygonStarts[p] - firstCorner);
    return normals;
}

QVector<int> cornerTwins(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, bool pairsOnly)
{
    QVector<int> twins(cornerTotalOf(polygonStarts), -1);
    const std::vector<CornerEdge> edges = sortedCornerEdges(cornerValues, polygonStarts);
    size_t i = 0;
    while (i < edges.size()) {
        size_t end = i + 1;
        while (end < edges.size() && edges[end].low == edges[i].low && edges[end].high == edges[i].high)
            ++end;
        // For an edge used by corners 3, 8 and 12, corners 3 and 8 point at each other, and 12
        // points at 3 or, with pairsOnly, stays -1. Walking direction is not compared, so two
        // polygons running the same way along an edge are still paired.
        if (end - i >= 2) {
            const int first = edges[i].corner;
            twins[first] = edges[i + 1].corner;
            twins[edges[i + 1].corner] = first;
            if (!pairsOnly)
                for (size_t k = i + 2; k < end; ++k)
                    twins[edges[k].corner] = first;
        }
        i = end;
    }
    return twins;
}

QVector<int> boundaryCorners(const QVector<int>& cornerValues, const QVector<int>& polygonStarts)
{
    // pairsOnly must be false here: it would leave the third use of an edge at -1 and report it as
    // boundary.
    const QVector<int> twins = cornerTwins(cornerValues, polygonStarts, false);
    QVector<int> corners;
    for (int c = 0; c < twins.size(); ++c)
        if (twins[c] < 0)
            corners.append(c);
    return corners;
}

QVector<bool> boundaryVertexMask(int vertexCount, const QVector<int>& cornerValues, const QVector<int>& polygonStarts)
{
    QVector<bool> mask(vertexCount, false);
    // Here pairsOnly is wanted: a third use of an edge stays unpaired, and that marks both its
    // ends. A vertex without edges stays false.
    const QVector<int> twins = cornerTwins(cornerValues, polygonStarts, true);
    forEachCornerEdge(cornerValues, polygonStarts, [&](int corner, int a, int b) {
        if (twins[corner] < 0)
            mask[a] = mask[b] = true;
    });
    return mask;
}

Velm::VCompressedRows<int> buildVertexNeighbours(const QVector<int>& polygonVertexIndices,
                                                 const QVector<int>& polygonStarts, int vertexCount)
{
    std::vector<std::pair<int, int>> keys;
    keys.reserve(size_t(cornerTotalOf(polygonStarts)));
    forEachCornerEdge(polygonVertexIndices, polygonStarts, [&](int, int a, int b) {
        if (a != b)
            keys.emplace_back(std::min(a, b), std::max(a, b));
    });
    // An edge shared by two polygons arrives twice and is reduced to one key. The sorted order
    // also makes the rows ascending: from (0, 2), (1, 2), (2, 3), row 2 receives 0, 1 and then 3,
    // because keys where it is the larger end come first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    QVector<int> counts(vertexCount, 0);
    for (const auto& key : keys) {
        ++counts[key.first];
        ++counts[key.second];
    }
    // Each key fills one place in two rows, hence twice the number of keys.
    Velm::VCompressedRows<int> rows(counts, int(2 * keys.size()));
    // The row lengths have served their purpose; from here counts holds how many places of each
    // row are filled, so it must restart at zero.
    counts.fill(0);
    for (const auto& key : keys) {
        rows.items[size_t(rows.offsets[key.first] + counts[key.first]++)] = key.second;
        rows.items[size_t(rows.offsets[key.second] + counts[key.second]++)] = key.first;
    }
    return rows;
}

} // namespace GeometryStack2
