/*
 * Picks graph nodes on a mesh by geodesic distance, ties vertices to their nearest nodes with
 * normalised weights, and links nodes into a symmetric graph. sampleGeodesicLevel runs the first
 * two steps in order: the sampled node vertices are inverted into a per-vertex index, which
 * computeInfluences needs to recognise nodes during its propagations. The graph builders then take
 * the finished influence rows and all pass through linkNodes, differing only in the extra links
 * they add. The caller's workspace is reused from step to step, so those steps must not overlap on
 * it.
 */
#include "wrapping/GeodesicNodeSampling.h"

#include "services/threads/CancelToken.h"
#include "wrapping/AbstractNotifier.h"
#include "wrapping/GeodesicPropagation.h"
#include "wrapping/TriangleHalfEdgeMesh.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace DeformationGraphRoutine {

namespace {

using Rows = Velm::VCompressedRows<int>;

// Builds rows one at a time from candidate items: repeats and the row's own
// index are dropped and each row is sorted. A stamp per item keeps the
// de-duplication linear.
class RowCollector
{
public:
    // The offsets start empty whatever the default constructor puts there, because beginRow and
    // finish write all of them. Items must lie in 0 to itemRange - 1, as they index the stamps.
    explicit RowCollector(int itemRange) : stamp(itemRange, -1) { rows.offsets.clear(); }

    // Rows must be begun as 0, 1, 2 and so on: the pushed offset takes the next position
    // regardless of the argument, which serves as the row's own index and stamp value.
    void beginRow(int row)
    {
        current = row;
        rowStart = int(rows.items.size());
        rows.offsets.push_back(rowStart);
    }
    void add(int item)
    {
        // A stamp left by an earlier row differs from the current row number, so nothing has to be
        // reset between rows.
        if (item == current || stamp[item] == current)
            return;
        stamp[item] = current;
        rows.items.push_back(item);
    }
    // Sorting starts at rowStart to leave finished rows alone. symmetricClosure depends on this
    // order.
    void endRow() { std::sort(rows.items.begin() + rowStart, rows.items.end()); }
    // Adds the closing offset that gives the last row its end, then moves the rows out, so the
    // collector is spent afterwards.
    Rows finish()
    {
        rows.offsets.push_back(int(rows.items.size()));
        return std::move(rows);
    }

private:
    QVector<int> stamp;
    Rows rows;
    int current = -1;
    int rowStart = 0;
};

// Node -> the vertices it influences, ascending.
Rows verticesOfNodes(const Rows& vertexNodes, int nodeCount)
{
    // Inverts the table in two passes: count the entries per node, then drop each vertex at its
    // node's next free place. Rows {0, 1} and {1} give counts 1 and 2, so node 0 gets vertex 0 and
    // node 1 gets vertices 0 and 1.
    QVector<int> counts(nodeCount, 0);
    for (int node : vertexNodes.items)
        ++counts[node];
    Rows result(counts, int(vertexNodes.items.size()));
    QVector<int> cursor(nodeCount, 0);
    // Visiting vertices in ascending order is what leaves each node's row sorted without a
    // separate sort.
    for (int v = 0; v < vertexNodes.rowCount(); ++v) {
        for (const int* it = vertexNodes.rowBegin(v); it != vertexNodes.rowEnd(v); ++it)
            result.items[size_t(result.offsets[*it] + cursor[*it]++)] = v;
    }
    return result;
}

// Directed rows (sorted, unique, no self) made symmetric: row a gets every b
// with a in row b as well, still sorted and unique.
Rows symmetricClosure(const Rows& directed)
{
    const int n = directed.rowCount();
    // Builds the transpose first. With the single directed link 0 to 2, row 2 of the transpose
    // holds 0, and the union below yields both 0 to 2 and 2 to 0.
    QVector<int> counts(n, 0);
    for (int b : directed.items)
        ++counts[b];
    Rows reverse(counts, int(directed.items.size()));
    QVector<int> cursor(n, 0);
    for (int a = 0; a < n; ++a) {
        for (const int* it = directed.rowBegin(a); it != directed.rowEnd(a); ++it)
            reverse.items[size_t(reverse.offsets[*it] + cursor[*it]++)] = a;
    }
    Rows result;
    result.offsets.clear();
    result.items.reserve(directed.items.size() * 2);
    for (int a = 0; a < n; ++a) {
        result.offsets.push_back(int(result.items.size()));
        // set_union needs both inputs sorted: the directed row by precondition, the reverse row
        // because a ascends while it is filled. A link present in both directions is written once.
        std::set_union(directed.rowBegin(a), directed.rowEnd(a), reverse.rowBegin(a), reverse.rowEnd(a),
                       std::back_inserter(result.items));
    }
    result.offsets.push_back(int(result.items.size()));
    return result;
}

// Node graph whose directed row of node e holds the nodes sharing a vertex
// with e plus what extraLinks adds for e, made symmetric.
Rows linkNodes(const Rows& vertexNodes, int nodeCount, const std::function<void(int, RowCollector&)>& extraLinks)
{
    // Going from node to vertices and back to nodes finds the sharing nodes without comparing all
    // node pairs.
    const Rows nodeVertices = verticesOfNodes(vertexNodes, nodeCount);
    RowCollector collector(nodeCount);
    for (int e = 0; e < nodeCount; ++e) {
        collector.beginRow(e);
        for (const int* v = nodeVertices.rowBegin(e); v != nodeVertices.rowEnd(e); ++v) {
            for (const int* m = vertexNodes.rowBegin(*v); m != vertexNodes.rowEnd(*v); ++m)
                collector.add(*m);
        }
        // An empty function means shared-vertex links only. Extra links may be one-sided or
        // repeated, since the collector drops repeats and the closure adds the opposite direction.
        if (extraLinks)
            extraLinks(e, collector);
        collector.endRow();
    }
    return symmetricClosure(collector.finish());
}

// Sizes the per-thread workspace table and is also passed to num_threads, which keeps threadIndex
// below the table size.
int maxThreads()
{
#ifdef _OPENMP
    return std::max(1, omp_get_max_threads());
#else
    return 1;
#endif
}

int threadIndex()
{
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

// Highest node index in use plus one, or 0 for an empty table. Higher nodes that influence no
// vertex go uncounted, which is harmless for listing pairs as they would have none.
int nodeCountOf(const Rows& vertexNodes)
{
    int count = 0;
    for (int node : vertexNodes.items)
        count = std::max(count, node + 1);
    return count;
}

} // namespace

QVector<int> sampleNodes(const TriangleHalfEdgeMesh& mesh, float radius, GeodesicWorkspace& workspace,
                         Notifier::AbstractNotifier* nodeNotifier, const Velm::CancelToken& cancel)
{
    const int vertexCount = mesh.vertexCount();
    QVector<char> covered(vertexCount, 0);
    QVector<int> nodes;
    if (nodeNotifier)
        nodeNotifier->start(vertexCount);
    for (int v = 0; v < vertexCount; ++v) {
        // A vertex inside an earlier node's radius never becomes a node, so the result depends on
        // vertex numbering.
        if (covered[v])
            continue;
        if (cancel.isCancelled())
            break;
        if (nodeNotifier)
            nodeNotifier->progress(v);
        // The node covers itself before the propagation runs, so this does not rely on the
        // propagation returning its own start.
        covered[v] = 1;
        nodes.append(v);
        GeodesicPropagation propagation(v, mesh, &workspace);
        while (propagation.hasNext()) {
            const int u = propagation.next();
            // Stopping at the first vertex beyond the radius relies on the propagation delivering
            // vertices by ascending distance.
            if (propagation.currentDistance() > radius)
                break;
            covered[u] = 1;
        }
    }
    if (nodeNotifier)
        nodeNotifier->finish();
    return nodes;
}

QVector<int> nodeIndexOfVertex(const QVector<int>& nodeVertices, int vertexCount)
{
    // The inverse of nodeVertices: for node vertices 0 and 5 of 7 vertices, entry 0 is 0, entry 5
    // is 1 and the other five are -1.
    QVector<int> result(vertexCount, -1);
    for (int i = 0; i < nodeVertices.size(); ++i)
        result[nodeVertices[i]] = i;
    return result;
}

float influenceWeight(float d, float dmax)
{
    const float dd = d * d;
    const float mm = dmax * dmax;
    // For d = 1 and dmax = 2, t is 0.25 and the weight is 0.75 cubed, about 0.42. At d = dmax it
    // is 0. With both 0, t is NaN, which fails the comparison below and also gives 0.
    const double t = double(dd) / double(mm);
    const double w = (1.0 - t) * (1.0 - t) * (1.0 - t);
    return w > 0.0 ? float(w) : 0.0f;
}

void computeInfluences(const QVector<int>& nodeOfVertex, const TriangleHalfEdgeMesh& mesh, int nNodesToUse,
                       GeodesicWorkspace& workspace, Velm::VCompressedRows<int>& vertexNodes,
                       Velm::VCompressedRows<float>& vertexWeights, Notifier::AbstractNotifier* weightNotifier,
                       const Velm::CancelToken& cancel)
{
    const int vertexCount = mesh.vertexCount();
    const int k = std::max(nNodesToUse, 0);
    if (weightNotifier)
        weightNotifier->start(2 * vertexCount);

    // One propagation per vertex collects up to k + 1 nodes; the (k + 1)-th
    // only sets the weight falloff. Counting and filling then read the same
    // collected lists instead of propagating twice. Vertices are independent,
    // so blocks of them run in parallel, each thread with its own workspace;
    // progress is reported in vertex order after each block. The cancel is
    // read before each block and before each vertex's propagation, so a
    // block of a large mesh (a fraction of a second) ends early too.
    const int nodeCount = int(std::count_if(nodeOfVertex.begin(), nodeOfVertex.end(), [](int n) { return n >= 0; }));
    // One node more than is used, but no more than exist, so a propagation can stop once it has
    // found them all. With k = 4 and 3 nodes the stride is 3, and the farthest used node then sets
    // the falloff itself. Without nodes it is 0 and nothing is collected.
    const int stride = std::min(k + 1, nodeCount);
    const int threadCount = maxThreads();
    // Thread 0 works with the caller's workspace, so its slot stays empty. Each other thread
    // creates its own on first use and touches no other slot, so no lock is needed.
    std::vector<std::unique_ptr<GeodesicWorkspace>> ownWorkspaces(static_cast<size_t>(threadCount));
    const int block = 1024;
    // Each vertex of a block owns a fixed stretch of stride entries, which lets threads write
    // without locking and keeps the result independent of which thread ran it.
    std::vector<int> blockNodes(size_t(block) * size_t(stride));
    std::vector<float> blockDistances(size_t(block) * size_t(stride));
    std::vector<int> blockCollected(static_cast<size_t>(block));

    // Start of each vertex's run in the joined lists. The extra last entry closes the final run.
    QVector<int> collectedStart(vertexCount + 1, 0);
    QVector<int> collectedNodes;
    QVector<float> collectedDistances;
    QVector<int> counts(vertexCount, 0);
    int total = 0;
    for (int first = 0; first < vertexCount; first += block) {
        if (cancel.isCancelled()) {
            // Cut short: every row empty, a level that nobody fits.
            vertexNodes = Velm::VCompressedRows<int>(QVector<int>(vertexCount, 0));
            vertexWeights = Velm::VCompressedRows<float>(QVector<int>(vertexCount, 0));
            if (weightNotifier)
                weightNotifier->finish();
            return;
        }
        const int last = std::min(first + block, vertexCount);
#pragma omp parallel for schedule(dynamic, 32) num_threads(threadCount)
        for (int j = first; j < last; ++j) {
            const int thread = threadIndex();
            GeodesicWorkspace* own = &workspace;
            if (thread != 0) {
                if (!ownWorkspaces[size_t(thread)])
                    ownWorkspaces[size_t(thread)] = std::make_unique<GeodesicWorkspace>(vertexCount);
                own = ownWorkspaces[size_t(thread)].get();
            }
            const size_t slot = size_t(j - first) * size_t(stride);
            // Reset before the cancel check, because the buffer is reused and a skipped vertex
            // would otherwise keep the count from the previous block.
            blockCollected[size_t(j - first)] = 0;
            if (cancel.isCancelled())
                continue;
            GeodesicPropagation propagation(j, mesh, own);
            int collected = 0;
            while (propagation.hasNext() && collected < stride) {
                const int u = propagation.next();
                if (nodeOfVertex[u] < 0)
                    continue;
                // Nodes are stored in the order they are met, so the first k entries are the ones
                // kept and a further entry serves only the falloff.
                blockNodes[slot + size_t(collected)] = nodeOfVertex[u];
                blockDistances[slot + size_t(collected)] = propagation.currentDistance();
                ++collected;
            }
            blockCollected[size_t(j - first)] = collected;
        }
        // A block the cancel cut short is not reported: the loop ends at its
        // top, and so does the report of one that was under way.
        for (int j = first; j < last && !cancel.isCancelled(); ++j) {
            const size_t slot = size_t(j - first) * size_t(stride);
            const int collected = blockCollected[size_t(j - first)];
            collectedStart[j] = collectedNodes.size();
            for (int i = 0; i < collected; ++i) {
                collectedNodes.append(blockNodes[slot + size_t(i)]);
                collectedDistances.append(blockDistances[slot + size_t(i)]);
            }
            // With k = 4 and 5 nodes collected, 4 become influences while the fifth stays in the
            // list for dmax.
            counts[j] = std::min(collected, k);
            total += counts[j];
            if (weightNotifier)
                weightNotifier->progress(j);
        }
    }
    collectedStart[vertexCount] = collectedNodes.size();

    // The tables can only be sized now that the counts are known. Both are built from the same
    // counts, so one row offset serves nodes and weights alike.
    vertexNodes = Velm::VCompressedRows<int>(counts, total);
    vertexWeights = Velm::VCompressedRows<float>(counts, total);
    for (int j = 0; j < vertexCount; ++j) {
        const int first = collectedStart[j];
        const int collected = collectedStart[j + 1] - first;
        const int count = counts[j];
        const size_t row = size_t(vertexNodes.offsets[j]);
        float dmax = 0.0f;
        // Covers the extra node too. With k = 2 and distances 0, 1 and 2, dmax is 2 and the raw
        // weights are 1 and 0.42, which normalise to about 0.70 and 0.30.
        for (int i = 0; i < collected; ++i)
            dmax = std::max(dmax, collectedDistances[first + i]);
        float sum = 0.0f;
        for (int i = 0; i < count; ++i) {
            vertexNodes.items[row + i] = collectedNodes[first + i];
            const float w = influenceWeight(collectedDistances[first + i], dmax);
            vertexWeights.items[row + i] = w;
            sum += w;
        }
        // A lone node is its own falloff distance and would weigh 0, so it takes the full
        // influence.
        if (collected == 1 && count == 1) {
            vertexWeights.items[row] = 1.0f;
        } else if (count > 0 && sum > 0.0f) {
            for (int i = 0; i < count; ++i)
                vertexWeights.items[row + i] /= sum;
        } else if (count > 0) {
            // Every row node lies as far as the falloff distance: share the
            // influence equally rather than dividing zero by zero.
            for (int i = 0; i < count; ++i)
                vertexWeights.items[row + i] = 1.0f / float(count);
        }
        // Second half of the 2V range: the first V steps were reported while collecting.
        if (weightNotifier)
            weightNotifier->progress(vertexCount + j);
    }
    if (weightNotifier)
        weightNotifier->finish();
}

NodePairList sharedVertexNodePairs(const Velm::VCompressedRows<int>& vertexNodes)
{
    // The graph is already symmetric, sorted and free of repeats, so reading it row by row gives
    // both orders of each pair.
    const Rows graph = buildNodeGraphSharedVertices(vertexNodes, nodeCountOf(vertexNodes));
    NodePairList pairs;
    pairs.reserve(int(graph.items.size()));
    for (int a = 0; a < graph.rowCount(); ++a) {
        for (const int* b = graph.rowBegin(a); b != graph.rowEnd(a); ++b)
            pairs.append(qMakePair(a, *b));
    }
    return pairs;
}

Velm::VCompressedRows<int> buildNodeGraphSharedVertices(const Velm::VCompressedRows<int>& vertexNodes, int nodeCount)
{
    return linkNodes(vertexNodes, nodeCount, nullptr);
}

Velm::VCompressedRows<int> buildNodeGraph(const TriangleHalfEdgeMesh& mesh, const QVector<int>& nodeVertices,
                                          const Velm::VCompressedRows<int>& vertexNodes,
                                          const Velm::VCompressedRows<int>& vertexNeighbours, float radius,
                                          GeodesicWorkspace& workspace)
{
    // Links reach one mesh edge past the given vertex, because the nodes are read from its
    // neighbours and not from the vertex itself.
    const auto addNodesAround = [&](int vertex, RowCollector& collector) {
        for (const int* w = vertexNeighbours.rowBegin(vertex); w != vertexNeighbours.rowEnd(vertex); ++w) {
            for (const int* m = vertexNodes.rowBegin(*w); m != vertexNodes.rowEnd(*w); ++m)
                collector.add(*m);
        }
    };
    return linkNodes(vertexNodes, nodeVertices.size(), [&](int e, RowCollector& collector) {
        const int origin = nodeVertices[e];
        // The origin is handled explicitly so its neighbours count whatever the propagation
        // returns. Meeting it again costs only dropped repeats.
        addNodesAround(origin, collector);
        GeodesicPropagation propagation(origin, mesh, &workspace);
        while (propagation.hasNext()) {
            const int s = propagation.next();
            if (propagation.currentDistance() > radius)
                break;
            addNodesAround(s, collector);
        }
    });
}

Velm::VCompressedRows<int> buildNodeGraphAdjacentInfluences(const Velm::VCompressedRows<int>& vertexNodes,
                                                            const Velm::VCompressedRows<int>& vertexNeighbours,
                                                            int nodeCount)
{
    // Here this means the vertices each node influences, not the vertex it sits on as in the
    // neighbouring functions.
    const Rows nodeVertices = verticesOfNodes(vertexNodes, nodeCount);
    return linkNodes(vertexNodes, nodeCount, [&](int d, RowCollector& collector) {
        // If node 0 influences vertex 3, and its mesh neighbour 4 is influenced by node 2, then 0
        // and 2 are linked although they share no vertex.
        for (const int* v = nodeVertices.rowBegin(d); v != nodeVertices.rowEnd(d); ++v) {
            for (const int* w = vertexNeighbours.rowBegin(*v); w != vertexNeighbours.rowEnd(*v); ++w) {
                for (const int* l = vertexNodes.rowBegin(*w); l != vertexNodes.rowEnd(*w); ++l)
                    collector.add(*l);
            }
        }
    });
}

Velm::VCompressedRows<int> buildNodeGraphAdjacentNodes(const Velm::VCompressedRows<int>& vertexNodes,
                                                       const Velm::VCompressedRows<int>& vertexNeighbours,
                                                       const QVector<int>& nodeVertices)
{
    // The influence table has one row per mesh vertex, so its row count stands in for the vertex
    // count.
    const QVector<int> nodeOfVertex = nodeIndexOfVertex(nodeVertices, vertexNodes.rowCount());
    return linkNodes(vertexNodes, nodeVertices.size(), [&](int j, RowCollector& collector) {
        const int origin = nodeVertices[j];
        for (const int* w = vertexNeighbours.rowBegin(origin); w != vertexNeighbours.rowEnd(origin); ++w) {
            if (nodeOfVertex[*w] >= 0)
                collector.add(nodeOfVertex[*w]);
        }
    });
}

QVector<Velm::VCompressedRows<int>> buildNodeGraphLevels(const QVector<Velm::VCompressedRows<int>>& vertexNodes,
                                                         const QVector<int>& nodeCounts)
{
    QVector<Velm::VCompressedRows<int>> result;
    // nodeCounts needs an entry for each level, and each must exceed the highest node index in
    // that level's rows.
    for (int level = 0; level < vertexNodes.size(); ++level)
        result.append(buildNodeGraphSharedVertices(vertexNodes[level], nodeCounts[level]));
    return result;
}

QVector<int> sampleGeodesicLevel(const TriangleHalfEdgeMesh& mesh, int nNodesToUse, float radius,
                                 GeodesicWorkspace& workspace, QVector<QVector3D>& nodePositions,
                                 Velm::VCompressedRows<int>& vertexNodes, Velm::VCompressedRows<float>& vertexWeights,
                                 Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier,
                                 const Velm::CancelToken& cancel)
{
    const QVector<int> nodeVertices = sampleNodes(mesh, radius, workspace, nodeNotifier, cancel);
    if (cancel.isCancelled()) {
        // The influences of a cut-short sampling would be work for nothing.
        vertexNodes = Velm::VCompressedRows<int>(QVector<int>(mesh.vertexCount(), 0));
        vertexWeights = Velm::VCompressedRows<float>(QVector<int>(mesh.vertexCount(), 0));
        nodePositions.clear();
        return nodeVertices;
    }
    const QVector<int> nodeOfVertex = nodeIndexOfVertex(nodeVertices, mesh.vertexCount());
    computeInfluences(nodeOfVertex, mesh, nNodesToUse, workspace, vertexNodes, vertexWeights, weightNotifier, cancel);
    // Positions follow the order of nodeVertices, so a node index from the influence rows
    // addresses both.
    nodePositions = gatherPoints(mesh.positions(), nodeVertices);
    return nodeVertices;
}

} // namespace DeformationGraphRoutine
