/*
 * Builds the deformation graph one radius at a time, finest first, then flips the results so that
 * callers see the coarsest level at index 0. The sampling itself is delegated to the creator; the
 * loop here chooses radii, wires up progress reporting and turns a cancelled run into empty lists.
 * The remaining functions are stateless helpers: pair sets are sorted and packed into compressed
 * rows, and such rows are then walked as graphs to test connectivity or split into components. The
 * base-mesh check belongs before construction, since it rejects positions that give no usable
 * scale.
 */
#include "wrapping/DeformationGraphLevels.h"

#include "services/threads/CancelToken.h"
#include "wrapping/DGC2NodeNotifier.h"
#include "wrapping/DGC2WeightNotifier.h"
#include "wrapping/NodesCreator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace DeformationGraphRoutine {

// Converts a stored index back to the build index, because the finished lists are reversed. With
// rMin 1, rMax 5 and 4 levels the step is 1, so level 0 has build index 3 and radius 4, while
// level 3 has radius 1. The arithmetic mirrors the construction loop; change both together or the
// reported radii drift from the built ones.
float levelRadius(float rMin, float rMax, int nLevels, int level)
{
    const float step = (rMax - rMin) / float(nLevels);
    const int buildIndex = nLevels - 1 - level;
    const float offset = float(buildIndex) * step;
    return offset + rMin;
}

bool createDeformationGraphLevels(NodesCreator& creator, float rMin, float rMax, int nLevels,
                                  QVector<QVector<QVector3D>>& nodePositions,
                                  QVector<Velm::VCompressedRows<int>>& vertexNodes,
                                  QVector<Velm::VCompressedRows<float>>& vertexWeights,
                                  QVector<Velm::VCompressedRows<int>>& nodeGraphs,
                                  DeformationGraphCreatorUpdateCallback* callback, const Velm::CancelToken& cancel)
{
    // Results of an earlier run are dropped before anything is appended, so the four lists start
    // out equally long.
    nodePositions.clear();
    vertexNodes.clear();
    vertexWeights.clear();
    nodeGraphs.clear();
    if (callback)
        callback->begin(nLevels);

    const float step = (rMax - rMin) / float(nLevels);
    const auto cancelled = [&cancel] { return cancel.isCancelled(); };
    for (int i = 0; i < nLevels && !cancelled(); ++i) {
        if (callback)
            callback->setLevel(i);
        const float offset = float(i) * step;
        const float radius = offset + rMin;

        QVector<QVector3D> positions;
        Velm::VCompressedRows<int> nodes;
        Velm::VCompressedRows<float> weights;
        Velm::VCompressedRows<int> graph;
        std::unique_ptr<DGC2NodeNotifier> nodeNotifier;
        std::unique_ptr<DGC2WeightNotifier> weightNotifier;
        // Without a callback both pointers stay null and the creator is handed null notifiers. The
        // adapters live for one iteration, which covers the create call that uses them.
        if (callback) {
            nodeNotifier = std::make_unique<DGC2NodeNotifier>(callback);
            weightNotifier = std::make_unique<DGC2WeightNotifier>(callback);
        }
        creator.create(radius, positions, nodes, weights, graph, nodeNotifier.get(), weightNotifier.get(), cancel);

        // Appended even if cancellation cut the create call short; the check after the loop then
        // discards the partial level with the others.
        nodePositions.append(positions);
        vertexNodes.append(std::move(nodes));
        vertexWeights.append(std::move(weights));
        nodeGraphs.append(std::move(graph));
    }

    // The token is read again here, so a cancel that arrives during the last level also empties
    // the result, although the loop ran to its end. With nLevels 0 and no cancel, the lists are
    // empty and the call still returns true.
    const bool complete = !cancelled();
    if (!complete) {
        nodePositions.clear();
        vertexNodes.clear();
        vertexWeights.clear();
        nodeGraphs.clear();
    }
    // All four lists must be reversed together, since one index addresses the same level in each.
    std::reverse(nodePositions.begin(), nodePositions.end());
    std::reverse(vertexNodes.begin(), vertexNodes.end());
    std::reverse(vertexWeights.begin(), vertexWeights.end());
    std::reverse(nodeGraphs.begin(), nodeGraphs.end());
    if (callback)
        callback->finish();
    return complete;
}

namespace {

// Counting fill shared by both pair forms: pairs arrive sorted by (a, b), so
// each row comes out ascending.
template <typename Pairs, typename FirstOf, typename SecondOf>
Velm::VCompressedRows<int> rowsFromSortedPairs(const Pairs& pairs, int rowCount, FirstOf first, SecondOf second)
{
    // First pass: row lengths. Pairs (0,1), (0,2), (2,0) with 3 rows give counts 2, 0, 1 and total
    // 3.
    QVector<int> counts(rowCount, 0);
    int total = 0;
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        ++counts[first(it)];
        ++total;
    }
    Velm::VCompressedRows<int> rows(counts, total, -1);
    // Second pass: cursor[a] is how many entries of row a are already written, so the next one
    // goes that far past the row's offset. In the example 1 and 2 land in row 0, row 1 stays empty
    // and 0 lands in row 2.
    QVector<int> cursor(rowCount, 0);
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        const int a = first(it);
        rows.items[size_t(rows.offsets[a] + cursor[a])] = second(it);
        ++cursor[a];
    }
    return rows;
}

} // namespace

Velm::VCompressedRows<int> nodePairsToRows(const NodePairMap& pairs, int rowCount)
{
    return rowsFromSortedPairs(
        pairs, rowCount, [](NodePairMap::const_iterator it) { return it.key().first; },
        [](NodePairMap::const_iterator it) { return it.key().second; });
}

Velm::VCompressedRows<int> nodePairsToRows(const NodePairList& pairs, int rowCount)
{
    return rowsFromSortedPairs(
        pairs, rowCount, [](NodePairList::const_iterator it) { return it->first; },
        [](NodePairList::const_iterator it) { return it->second; });
}

void sortUniquePairs(NodePairList& pairs)
{
    // Sorting must come first because std::unique removes only adjacent repeats. (2,0), (0,1),
    // (2,0) becomes (0,1), (2,0). Pairs are ordered, so (0,1) and (1,0) both survive.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

QVector<QVector3D> gatherPoints(const QVector<QVector3D>& points, const QVector<int>& indices)
{
    QVector<QVector3D> result;
    result.reserve(indices.size());
    for (int index : indices)
        result.append(points[index]);
    return result;
}

namespace {

// Depth-first walk from start over unvisited nodes, appending each node to
// component (when given) in visiting order.
void visitFrom(const Velm::VCompressedRows<int>& graph, int start, QVector<char>& visited, QVector<int>* component)
{
    QVector<int> stack;
    stack.append(start);
    while (!stack.isEmpty()) {
        // A node can be stacked several times before its first visit, so the visited test happens
        // on removal. Taking from the end means the last neighbour is explored first: from a row
        // 1, 2 the walk goes to 2 before 1.
        const int x = stack.takeLast();
        if (visited[x])
            continue;
        visited[x] = 1;
        if (component)
            component->append(x);
        for (const int* it = graph.rowBegin(x); it != graph.rowEnd(x); ++it)
            stack.append(*it);
    }
}

} // namespace

bool isNodeGraphConnected(const Velm::VCompressedRows<int>& graph)
{
    const int rowCount = graph.rowCount();
    // Node 0 must exist before the walk starts from it.
    if (rowCount == 0)
        return true;
    QVector<char> visited(rowCount, 0);
    // Links are followed from row to entry only, so the answer relies on the graph being
    // symmetric.
    visitFrom(graph, 0, visited, nullptr);
    return std::all_of(visited.begin(), visited.end(), [](char flag) { return flag != 0; });
}

QVector<QVector<int>> nodeGraphComponents(const Velm::VCompressedRows<int>& graph)
{
    const int rowCount = graph.rowCount();
    QVector<char> visited(rowCount, 0);
    QVector<QVector<int>> components;
    // The visited flags carry over between walks, so each unvisited s opens a new component.
    // Scanning upward makes s its smallest node, provided links are symmetric.
    for (int s = 0; s < rowCount; ++s) {
        if (visited[s])
            continue;
        components.append(QVector<int>());
        visitFrom(graph, s, visited, &components.last());
    }
    return components;
}

QVector<int> verticesWithoutNodes(const Velm::VCompressedRows<int>& vertexNodes)
{
    QVector<int> result;
    for (int v = 0; v < vertexNodes.rowCount(); ++v) {
        if (vertexNodes.rowLength(v) == 0)
            result.append(v);
    }
    return result;
}

Wrapping::InputCheck checkGraphBase(const QVector<QVector3D>& positions)
{
    if (positions.isEmpty())
        return Wrapping::InputCheck::refused(QStringLiteral("The base mesh has no vertices."));
    // Must precede the bounds: a NaN coordinate makes comparisons false, so it could slip through
    // the size test below.
    for (const QVector3D& p : positions) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return Wrapping::InputCheck::refused(
                QStringLiteral("The base mesh has vertex coordinates that are not finite numbers."));
    }
    QVector3D low = positions.first();
    QVector3D high = low;
    for (const QVector3D& p : positions) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    const QVector3D size = high - low;
    // The largest extent decides, so a flat or line-shaped mesh passes; extents 2, 0, 0 are
    // accepted.
    if (std::max({size.x(), size.y(), size.z()}) <= 0.0f)
        return Wrapping::InputCheck::refused(
            QStringLiteral("The base mesh has zero size: all of its vertices lie at one point."));
    return Wrapping::InputCheck::passed();
}

} // namespace DeformationGraphRoutine
