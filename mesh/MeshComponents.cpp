/*
 * Finds groups of polygons that touch through shared values, and cuts chosen polygons out into
 * arrays of their own. The table from value to polygons is built first, since each fill steps from
 * a polygon to its corner values and through their table rows to the neighbours. Fills and
 * component numbering share one walk, whose marks live in a WalkState: a single fill makes a fresh
 * one, while the numbering keeps one across all its walks. Extraction needs no table; it selects
 * rows, then compacts the values they use.
 */
#include "mesh/MeshComponents.h"

#include "mesh/IndexUtils.h"
#include "mesh/MaskUtils.h"

#include <algorithm>
#include <vector>

namespace GeometryStack2 {

namespace {

int componentPolygonCount(const QVector<int>& polygonStarts)
{
    // N polygons need N + 1 starts, the last closing the final polygon. An empty array would give
    // -1, which the clamp turns into no polygons.
    return std::max(0, polygonStarts.size() - 1);
}

// Depth-first walk over polygons sharing a value, linear in the corner
// count: a polygon is marked when pushed, so it is expanded once, and a
// value's row is scanned once, since a second scan could only push polygons
// the first one already pushed. The reached set is the same as that of a walk
// that re-examines everything. visit(q) runs once per reached polygon.
struct WalkState
{
    // Both mark arrays start cleared and are sized by polygon and by table row, so every corner
    // value must be below the row count.
    WalkState(int polygonCount, int valueCount) : reached(size_t(polygonCount), 0), scanned(size_t(valueCount), 0) {}
    std::vector<char> reached;
    std::vector<char> scanned;
    std::vector<int> stack;
};

// Marks in state outlive the call; only the stack is reset. The caller must therefore pass a start
// not yet reached, or use a fresh state. The answer of allowed must stay the same for a polygon
// during the walk, because a value's row is scanned once and a refused polygon is not offered
// again through it.
template <typename Allowed, typename Visit>
void walkConnected(int start, const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                   const Velm::VCompressedRows<int>& vertexPolygons, WalkState& state, Allowed allowed, Visit visit)
{
    state.stack.clear();
    state.stack.push_back(start);
    state.reached[size_t(start)] = 1;
    while (!state.stack.empty()) {
        const int g = state.stack.back();
        state.stack.pop_back();
        visit(g);
        for (int c = polygonStarts[g]; c < polygonStarts[g + 1]; ++c) {
            const int v = cornerValues[c];
            if (state.scanned[size_t(v)])
                continue;
            state.scanned[size_t(v)] = 1;
            for (const int* q = vertexPolygons.rowBegin(v); q != vertexPolygons.rowEnd(v); ++q) {
                if (!state.reached[size_t(*q)] && allowed(*q)) {
                    // Marking has to come before the push. A row lists a polygon once per corner
                    // using the value, and other rows can list it too, so marking at the pop would
                    // stack and visit it several times.
                    state.reached[size_t(*q)] = 1;
                    state.stack.push_back(*q);
                }
            }
        }
    }
}

} // namespace

Velm::VCompressedRows<int> buildVertexPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                               int vertexCount)
{
    return fillVertexPolygons(cornerValues, polygonStarts,
                              vertexCornerCounts(cornerValues, polygonStarts, vertexCount));
}

Velm::VCompressedRows<int> fillVertexPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                              const QVector<int>& counts)
{
    int total = 0;
    for (int count : counts)
        total += count;
    // The counts fix where each row begins, so they must match the corners exactly; a count that
    // is too small would let a row write into the next one.
    Velm::VCompressedRows<int> table(counts, total, -1);
    // Polygons arrive in ascending order, so the next free place of a row is
    // simply its fill position.
    std::vector<int> fill(size_t(counts.size()), 0);
    for (int p = 0; p < componentPolygonCount(polygonStarts); ++p)
        for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c) {
            const int v = cornerValues[c];
            // For polygons 0 1 2 and 2 1 3 the counts are 1 2 2 1 and the rows begin at 0 1 3 5.
            // Value 2 then stores polygon 0 at place 3 and polygon 1 at place 4.
            table.items[size_t(table.offsets[v] + fill[size_t(v)]++)] = p;
        }
    return table;
}

void floodFillPolygons(int startPolygon, const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                       const Velm::VCompressedRows<int>& vertexPolygons, const QVector<bool>& allowedMask, bool value,
                       QVector<bool>& mask)
{
    // The marks are new for each call, so what mask already holds does not steer the fill.
    // Polygons that are not reached keep their flag, and mask must already have an entry for every
    // polygon.
    WalkState state(componentPolygonCount(polygonStarts), vertexPolygons.rowCount());
    const bool restricted = !allowedMask.isEmpty();
    walkConnected(
        startPolygon, cornerValues, polygonStarts, vertexPolygons, state,
        [&](int q) { return !restricted || allowedMask[q]; }, [&](int g) { mask[g] = value; });
}

void floodFillPolygons(int startPolygon, const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                       const Velm::VCompressedRows<int>& vertexPolygons, bool value, QVector<bool>& mask)
{
    // An empty allowed mask means no restriction, so the fill covers the whole component.
    floodFillPolygons(startPolygon, cornerValues, polygonStarts, vertexPolygons, QVector<bool>(), value, mask);
}

QVector<int> computePolygonComponents(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                      const Velm::VCompressedRows<int>& vertexPolygons, int* componentCount)
{
    const int polygonCount = componentPolygonCount(polygonStarts);
    QVector<int> components(polygonCount, 0);
    // One walk state for all fills: a polygon or value reached by an earlier
    // fill is never reached by a later one, so no per-component rescan of the
    // masks is needed.
    WalkState state(polygonCount, vertexPolygons.rowCount());
    int n = 0;
    for (int i = 0; i < polygonCount; ++i) {
        // Lower polygons have all been reached by now, so an unreached i is the lowest of a new
        // component. If polygons 0 and 2 share a value and 1 stands alone, the result is 0 1 0
        // with a count of 2.
        if (state.reached[size_t(i)])
            continue;
        walkConnected(
            i, cornerValues, polygonStarts, vertexPolygons, state, [](int) { return true; },
            [&](int g) { components[g] = n; });
        ++n;
    }
    if (componentCount)
        *componentCount = n;
    return components;
}

int countPolygonComponents(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                           const Velm::VCompressedRows<int>& vertexPolygons)
{
    int count = 0;
    computePolygonComponents(cornerValues, polygonStarts, vertexPolygons, &count);
    return count;
}

} // namespace GeometryStack2

namespace Velm {

namespace {

template <typename Values>
void extractPolygonsOf(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, const Values& values,
                       const QVector<int>& polygonList, QVector<int>& newCornerValues, QVector<int>& newPolygonStarts,
                       Values& newValues)
{
    // The starts serve as row offsets and the corner values as items, so row p is the corner list
    // of polygon p and choosing polygons becomes choosing rows.
    const VCompressedRows<int> polygons(polygonStarts, cornerValues);
    const VCompressedRows<int> selected = polygons.selectRows(polygonList);
    newPolygonStarts = toQVector(selected.offsets);
    newCornerValues = toQVector(selected.items);
    // The new corners still hold old indices here, and both the flags and the value selection
    // depend on that, so the remap has to come last.
    const QVector<bool> used = GeometryStack2::maskFromIndices(values.size(), newCornerValues, true, false);
    newValues = selectByMask(values, used, true);
    // With one chosen polygon of corners 4 1 3, the values kept are old 1, 3 and 4, the map sends
    // them to 0, 1 and 2, and the corners become 2 0 1. No corner can map to -1, because the flags
    // were set from these same corners.
    GeometryStack2::remapIndices(GeometryStack2::maskToIndexMap(used, true), newCornerValues);
}

} // namespace

void extractPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                     const QVector<QVector3D>& values, const QVector<int>& polygonList, QVector<int>& newCornerValues,
                     QVector<int>& newPolygonStarts, QVector<QVector3D>& newValues)
{
    extractPolygonsOf(cornerValues, polygonStarts, values, polygonList, newCornerValues, newPolygonStarts, newValues);
}

void extractPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                     const QVector<QVector2D>& values, const QVector<int>& polygonList, QVector<int>& newCornerValues,
                     QVector<int>& newPolygonStarts, QVector<QVector2D>& newValues)
{
    extractPolygonsOf(cornerValues, polygonStarts, values, polygonList, newCornerValues, newPolygonStarts, newValues);
}

} // namespace Velm
