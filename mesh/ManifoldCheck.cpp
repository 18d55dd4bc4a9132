/*
 * Decides whether a polygon mesh is a manifold and collects the edges and vertices where it is
 * not. isManifold validates the arrays, then buildEdgeTwins produces one record and one key for
 * each distinct edge. findNonManifold reads the bad edges off the records and then tests each
 * vertex by joining its polygons across their shared edges. Records and keys run in parallel, and
 * their common index is the edge number stored in the vertex-edge rows. The steps after validation
 * index without checks.
 */
#include "mesh/ManifoldCheck.h"

#include "mesh/IndexUtils.h"
#include "mesh/MeshComponents.h"
#include "mesh/UnionFind.h"

#include <algorithm>
#include <vector>

namespace GeometryStack2 {

namespace {

int manifoldPolygonCount(const QVector<int>& polygonStarts)
{
    return std::max(0, polygonStarts.size() - 1);
}

} // namespace

// The inverse of polygonStarts: {0, 4, 7} gives 0, 0, 0, 0, 1, 1, 1.
QVector<int> cornerPolygons(const QVector<int>& polygonStarts)
{
    QVector<int> polygons(polygonStarts.isEmpty() ? 0 : polygonStarts.last());
    for (int p = 0; p < manifoldPolygonCount(polygonStarts); ++p)
        for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c)
            polygons[c] = p;
    return polygons;
}

int nextCorner(int corner, const QVector<int>& polygonStarts, const QVector<int>& cornerPolygons)
{
    const int p = cornerPolygons[corner];
    const int s = polygonStarts[p];
    const int n = polygonStarts[p + 1] - s;
    // In a triangle owning corners 4 to 6, corner 6 gives 4 + (2 + 1) % 3 = 4.
    return s + (corner - s + 1) % n;
}

// Both outputs are appended to and not cleared, so they must come in with equal lengths to stay
// parallel.
void buildEdgeTwins(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, QVector<EdgeTwin>& records,
                    QVector<EdgeKey>& edgeKeys)
{
    // Edges are grouped by their smaller end with a counting sort and then,
    // within each (short) group, by their larger end: linear in the corners
    // and far kinder to the cache than hashing every key.
    const int cornerTotal = polygonStarts.isEmpty() ? 0 : polygonStarts.last();
    std::vector<int> endValue(static_cast<size_t>(cornerTotal));
    int valueCount = 0;
    for (int p = 0; p < manifoldPolygonCount(polygonStarts); ++p) {
        const int s = polygonStarts[p];
        const int n = polygonStarts[p + 1] - s;
        for (int j = 0; j < n; ++j) {
            // Keeping the far end of each corner's edge spares the later steps a polygon lookup
            // when they need the key or the direction.
            endValue[size_t(s + j)] = cornerValues[s + (j + 1) % n];
            // The number of buckets follows from the largest value in use, so no vertex count has
            // to be passed in.
            valueCount = std::max(valueCount, cornerValues[s + j] + 1);
        }
    }
    auto low = [&](int k) { return std::min(cornerValues[k], endValue[size_t(k)]); };
    auto high = [&](int k) { return std::max(cornerValues[k], endValue[size_t(k)]); };

    // Counting one slot higher lets the running sum turn slot v into the start of bucket v.
    // Smaller ends 0, 0, 1 with three values count as {0, 2, 1, 0} and sum to {0, 2, 3, 3}.
    std::vector<int> bucketStart(size_t(valueCount) + 1, 0);
    for (int k = 0; k < cornerTotal; ++k)
        ++bucketStart[size_t(low(k)) + 1];
    for (int v = 0; v < valueCount; ++v)
        bucketStart[size_t(v) + 1] += bucketStart[size_t(v)];
    std::vector<int> bucketed(static_cast<size_t>(cornerTotal));
    {
        // A copy is advanced while filling, because bucketStart itself still bounds the groups
        // further down.
        std::vector<int> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (int k = 0; k < cornerTotal; ++k)
            bucketed[size_t(fill[size_t(low(k))]++)] = k;
    }

    // The record of each edge, kept at its first corner until the records
    // are put in order of first use.
    std::vector<EdgeTwin> recordAtCorner(static_cast<size_t>(cornerTotal));
    std::vector<char> isFirstUse(static_cast<size_t>(cornerTotal), 0);
    std::vector<std::pair<int, int>> group;
    for (int v = 0; v < valueCount; ++v) {
        group.clear();
        for (int i = bucketStart[size_t(v)]; i < bucketStart[size_t(v) + 1]; ++i)
            group.emplace_back(high(bucketed[size_t(i)]), bucketed[size_t(i)]);
        // Sorting by larger end and then by corner puts uses of the same edge side by side with
        // the lowest corner first, which makes group[i] the first use.
        std::sort(group.begin(), group.end());
        for (size_t i = 0; i < group.size();) {
            const int first = group[i].second;
            EdgeTwin& record = recordAtCorner[size_t(first)];
            record.corner = first;
            isFirstUse[size_t(first)] = 1;
            size_t j = i + 1;
            for (; j < group.size() && group[j].first == group[i].first; ++j) {
                const int k = group[j].second;
                // A twin must run the opposite way: if the first use goes from 2 to 5, a use from
                // 5 to 2 becomes its twin. Another use from 2 to 5, or any use after a twin was
                // found, marks the edge as not manifold.
                if (record.twinCorner == -1 && endValue[size_t(k)] == cornerValues[first])
                    record.twinCorner = k;
                else
                    record.manifold = false;
            }
            i = j;
        }
    }

    int recordCount = 0;
    for (char flag : isFirstUse)
        recordCount += flag;
    records.reserve(records.size() + recordCount);
    edgeKeys.reserve(edgeKeys.size() + recordCount);
    for (int k = 0; k < cornerTotal; ++k) {
        if (!isFirstUse[size_t(k)])
            continue;
        // Record and key are appended in the same pass, so both describe the same edge at the same
        // index.
        records.append(recordAtCorner[size_t(k)]);
        edgeKeys.append(EdgeKey(low(k), high(k)));
    }
}

// A key with equal ends counts twice for its vertex, which matches the two places fillVertexEdges
// writes for it.
QVector<int> vertexEdgeCounts(const QVector<EdgeKey>& edgeKeys, int vertexCount)
{
    QVector<int> counts(vertexCount, 0);
    for (const EdgeKey& key : edgeKeys) {
        ++counts[key.first];
        ++counts[key.second];
    }
    return counts;
}

// counts must come from the same keys, as in buildVertexEdges; otherwise rows overrun their
// neighbours or keep unfilled -1 places.
Velm::VCompressedRows<int> fillVertexEdges(const QVector<EdgeKey>& edgeKeys, const QVector<int>& counts)
{
    Velm::VCompressedRows<int> table(counts, 2 * edgeKeys.size(), -1);
    // Edges arrive in ascending order, so each row's next free place is its
    // fill position.
    std::vector<int> fill(size_t(counts.size()), 0);
    for (int i = 0; i < edgeKeys.size(); ++i) {
        const int a = edgeKeys[i].first;
        const int b = edgeKeys[i].second;
        table.items[size_t(table.offsets[a] + fill[size_t(a)]++)] = i;
        table.items[size_t(table.offsets[b] + fill[size_t(b)]++)] = i;
    }
    return table;
}

Velm::VCompressedRows<int> buildVertexEdges(const QVector<EdgeKey>& edgeKeys, int vertexCount)
{
    return fillVertexEdges(edgeKeys, vertexEdgeCounts(edgeKeys, vertexCount));
}

bool isNonManifoldVertex(int vertex, const Velm::VCompressedRows<int>& vertexPolygons,
                         const Velm::VCompressedRows<int>& vertexEdges, const QVector<EdgeTwin>& records,
                         const QVector<int>& cornerPolygons, QVector<int>& scratch, int* parentScratch,
                         int* sizeScratch)
{
    const int n = vertexPolygons.rowLength(vertex);
    // A vertex that no polygon uses is not reported.
    if (n == 0)
        return false;
    const int* polygons = vertexPolygons.rowBegin(vertex);
    // scratch maps a polygon to its position in this row. Entries left by earlier vertices need no
    // clearing, because the polygons looked up below all use this vertex and have just been
    // written.
    for (int i = 0; i < n; ++i)
        scratch[polygons[i]] = i;
    UnionFind fans(n, parentScratch, sizeScratch);
    for (const int* e = vertexEdges.rowBegin(vertex); e != vertexEdges.rowEnd(vertex); ++e) {
        const EdgeTwin& record = records[*e];
        // A vertex on a bad edge is not reported as well; findNonManifold already lists that edge.
        if (!record.manifold)
            return false;
        // A boundary edge has no second polygon to join. An open fan still hangs together through
        // its inner edges.
        if (record.twinCorner == -1)
            continue;
        const int a = scratch[cornerPolygons[record.corner]];
        const int b = scratch[cornerPolygons[record.twinCorner]];
        if (!fans.same(a, b))
            fans.unite(a, b);
    }
    // Two triangles that touch only at this vertex leave two groups and are reported; a closed
    // ring of four joins into one.
    return fans.rootCount() > 1;
}

QVector<int> findNonManifoldVertices(const Velm::VCompressedRows<int>& vertexPolygons,
                                     const Velm::VCompressedRows<int>& vertexEdges, const QVector<EdgeTwin>& records,
                                     const QVector<int>& cornerPolygons, int polygonCount)
{
    // The union-find buffers are sized once for the longest row and reused for each vertex, which
    // avoids allocating inside the loop.
    const int longest = maxRowLength(vertexPolygons);
    std::vector<int> parents(static_cast<size_t>(longest)), sizes(static_cast<size_t>(longest));
    QVector<int> scratch(polygonCount, 0);
    QVector<int> vertices;
    for (int v = 0; v < vertexPolygons.rowCount(); ++v)
        if (isNonManifoldVertex(v, vertexPolygons, vertexEdges, records, cornerPolygons, scratch, parents.data(),
                                sizes.data()))
            vertices.append(v);
    return vertices;
}

bool findNonManifold(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                     const QVector<EdgeTwin>& records, const QVector<EdgeKey>& edgeKeys, int vertexCount,
                     QVector<int>& nonManifoldEdgeCorners, QVector<int>& nonManifoldVertices)
{
    // Edge corners are appended while the vertex list is replaced. The result tests both lists, so
    // an entry already in nonManifoldEdgeCorners would turn the answer to false; pass it in empty.
    for (const EdgeTwin& record : records)
        if (!record.manifold)
            nonManifoldEdgeCorners.append(record.corner);
    const Velm::VCompressedRows<int> vertexPolygons = buildVertexPolygons(cornerValues, polygonStarts, vertexCount);
    const Velm::VCompressedRows<int> vertexEdges = buildVertexEdges(edgeKeys, vertexCount);
    nonManifoldVertices = findNonManifoldVertices(vertexPolygons, vertexEdges, records, cornerPolygons(polygonStarts),
                                                  manifoldPolygonCount(polygonStarts));
    return nonManifoldEdgeCorners.isEmpty() && nonManifoldVertices.isEmpty();
}

} // namespace GeometryStack2

// Open meshes can pass, since a boundary edge is no fault. When validation fails, both lists stay
// untouched, so false with two empty lists means that the arrays themselves were rejected.
bool isManifold(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int vertexCount,
                QVector<int>& nonManifoldEdgeCorners, QVector<int>& nonManifoldVertices)
{
    // A mesh whose arrays do not hold together is not a manifold; the check
    // must not read outside them to find that out.
    if (!GeometryStack2::validateCornerArrays(cornerValues, polygonStarts, vertexCount))
        return false;
    QVector<GeometryStack2::EdgeTwin> records;
    QVector<GeometryStack2::EdgeKey> edgeKeys;
    GeometryStack2::buildEdgeTwins(cornerValues, polygonStarts, records, edgeKeys);
    return GeometryStack2::findNonManifold(cornerValues, polygonStarts, records, edgeKeys, vertexCount,
                                           nonManifoldEdgeCorners, nonManifoldVertices);
}
