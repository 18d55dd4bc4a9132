#include "mesh/ManifoldCheck.h"

#include "mesh/IndexUtils.h"
#include "mesh/MeshComponents.h"
#include "mesh/UnionFind.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace GeometryStack2 {

namespace {

int polygonCountOf(const QVector<int>& polygonStarts)
{
    return std::max(0, polygonStarts.size() - 1);
}

// Open-addressing map from an edge key to its record index, sized once for
// the corner count so that building the records stays linear.
class EdgeKeyIndex
{
public:
    explicit EdgeKeyIndex(int expected)
    {
        size_t capacity = 16;
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        mask_ = capacity - 1;
        keys_.assign(capacity, 0);
        values_.assign(capacity, -1);
    }

    // The slot of key: its record index, or -1 with the slot claimed for it.
    int& slot(int low, int high)
    {
        const uint64_t key = (uint64_t(uint32_t(low)) << 32) | uint32_t(high);
        size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 17) & mask_;
        while (values_[i] >= 0 && keys_[i] != key)
            i = (i + 1) & mask_;
        keys_[i] = key;
        return values_[i];
    }

private:
    size_t mask_ = 0;
    std::vector<uint64_t> keys_;
    std::vector<int> values_;
};

} // namespace

void fillIdentity(int n, int* array)
{
    for (int i = 0; i < n; ++i)
        array[i] = i;
}

void fillValue(int n, int* array, int value)
{
    std::fill(array, array + std::max(0, n), value);
}

QVector<int> cornerPolygons(const QVector<int>& polygonStarts)
{
    QVector<int> polygons(polygonStarts.isEmpty() ? 0 : polygonStarts.last());
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p)
        for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c)
            polygons[c] = p;
    return polygons;
}

int nextCorner(int corner, const QVector<int>& polygonStarts, const QVector<int>& cornerPolygons)
{
    const int p = cornerPolygons[corner];
    const int s = polygonStarts[p];
    const int n = polygonStarts[p + 1] - s;
    return s + (corner - s + 1) % n;
}

void buildEdgeTwins(const QVector<int>& cornerValues,
                    const QVector<int>& polygonStarts,
                    QVector<EdgeTwin>& records,
                    QVector<EdgeKey>& edgeKeys)
{
    const int cornerTotal = polygonStarts.isEmpty() ? 0 : polygonStarts.last();
    records.reserve(cornerTotal);
    edgeKeys.reserve(cornerTotal);
    EdgeKeyIndex index(cornerTotal);
    for (int p = 0; p < polygonCountOf(polygonStarts); ++p) {
        const int s = polygonStarts[p];
        const int n = polygonStarts[p + 1] - s;
        for (int j = 0; j < n; ++j) {
            const int k = s + j;
            const int a = cornerValues[k];
            const int b = cornerValues[s + (j + 1) % n];
            int& slot = index.slot(std::min(a, b), std::max(a, b));
            if (slot < 0) {
                slot = records.size();
                EdgeTwin record;
                record.corner = k;
                records.append(record);
                edgeKeys.append(EdgeKey(std::min(a, b), std::max(a, b)));
                continue;
            }
            EdgeTwin& r = records[slot];
            if (r.twinCorner == -1 && b == cornerValues[r.corner])
                r.twinCorner = k;
            else
                r.manifold = false;
        }
    }
}

QVector<int> vertexEdgeCounts(const QVector<EdgeKey>& edgeKeys, int vertexCount)
{
    QVector<int> counts(vertexCount, 0);
    for (const EdgeKey& key : edgeKeys) {
        ++counts[key.first];
        ++counts[key.second];
    }
    return counts;
}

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

bool isNonManifoldVertex(int vertex,
                         const Velm::VCompressedRows<int>& vertexPolygons,
                         const Velm::VCompressedRows<int>& vertexEdges,
                         const QVector<EdgeTwin>& records,
                         const QVector<int>& cornerPolygons,
                         QVector<int>& scratch,
                         int* parentScratch,
                         int* sizeScratch)
{
    const int n = vertexPolygons.rowLength(vertex);
    if (n == 0)
        return false;
    const int* polygons = vertexPolygons.rowBegin(vertex);
    for (int i = 0; i < n; ++i)
        scratch[polygons[i]] = i;
    UnionFind fans(n, parentScratch, sizeScratch);
    for (const int* e = vertexEdges.rowBegin(vertex); e != vertexEdges.rowEnd(vertex); ++e) {
        const EdgeTwin& record = records[*e];
        if (!record.manifold)
            return false;
        if (record.twinCorner == -1)
            continue;
        const int a = scratch[cornerPolygons[record.corner]];
        const int b = scratch[cornerPolygons[record.twinCorner]];
        if (!fans.same(a, b))
            fans.unite(a, b);
    }
    return fans.rootCount() > 1;
}

QVector<int> findNonManifoldVertices(const Velm::VCompressedRows<int>& vertexPolygons,
                                     const Velm::VCompressedRows<int>& vertexEdges,
                                     const QVector<EdgeTwin>& records,
                                     const QVector<int>& cornerPolygons,
                                     int polygonCount)
{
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

bool findNonManifold(const QVector<int>& cornerValues,
                     const QVector<int>& polygonStarts,
                     const QVector<EdgeTwin>& records,
                     const QVector<EdgeKey>& edgeKeys,
                     int vertexCount,
                     QVector<int>& nonManifoldEdgeCorners,
                     QVector<int>& nonManifoldVertices)
{
    for (const EdgeTwin& record : records)
        if (!record.manifold)
            nonManifoldEdgeCorners.append(record.corner);
    const Velm::VCompressedRows<int> vertexPolygons = buildVertexPolygons(cornerValues, polygonStarts, vertexCount);
    const Velm::VCompressedRows<int> vertexEdges = buildVertexEdges(edgeKeys, vertexCount);
    nonManifoldVertices = findNonManifoldVertices(vertexPolygons, vertexEdges, records, cornerPolygons(polygonStarts),
                                                  polygonCountOf(polygonStarts));
    return nonManifoldEdgeCorners.isEmpty() && nonManifoldVertices.isEmpty();
}

} // namespace GeometryStack2

bool isManifold(const QVector<int>& cornerValues,
                const QVector<int>& polygonStarts,
                int vertexCount,
                QVector<int>& nonManifoldEdgeCorners,
                QVector<int>& nonManifoldVertices)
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
