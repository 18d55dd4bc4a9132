// Deformation-graph construction: geodesic node sampling and whole level
// builds with the default wrapping parameters on synthetic closed bases of
// about 10k, 50k and 200k vertices (and on a real scanned-style mesh from the
// shared test data when it is present).
//
// Peers, measured in the same executable and run:
// - BM_SampleNodes_Dijkstra: the same sampling loop with plain Dijkstra over
//   the mesh edges (graph distances, no triangle updates);
// - BM_SampleNodes_FullReset: the sampling with every propagation resetting
//   the whole mesh instead of the vertices the previous run touched;
// - BM_Influences_FullReset: the nearest-node search of the coarsest level in
//   its plain form: one thread, two propagations per vertex (count, then
//   fill), each resetting the whole mesh.

#include "mesh/IndexUtils.h"
#include "mesh/ObjReader.h"
#include "spatial/GeometryUtils.h"
#include "wrapping/DeformationGraphCreatorUpdateCallback.h"
#include "wrapping/DeformationGraphLevels.h"
#include "wrapping/GeodesicNodeSampling.h"
#include "wrapping/GeodesicNodesCreator4.h"
#include "wrapping/GeodesicPropagation.h"
#include "wrapping/TriangleHalfEdgeMesh.h"
#include "wrapping/WrappingParameters.h"

#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <vector>

using namespace DeformationGraphRoutine;

namespace {

// A mesh together with what the graph code needs of it. Positions and triangles are filled first;
// finish() derives the other three from them.
struct Base
{
    QVector<QVector3D> positions;
    QVector<int> triangles;
    float averageEdge = 0;
    std::unique_ptr<TriangleHalfEdgeMesh> mesh;
    Velm::VCompressedRows<int> neighbours;
};

QVector<int> triangleStarts(int triangleCount)
{
    QVector<int> starts;
    // Runs to triangleCount inclusive, so the list ends with the total corner count: two triangles
    // give 0, 3, 6.
    for (int t = 0; t <= triangleCount; ++t)
        starts.append(3 * t);
    return starts;
}

// Call this once the positions have their final scale: the average edge is measured in their units
// and later sets the sampling radii, and the half-edge mesh is built from them too.
void finish(Base& base)
{
    const int count = base.triangles.size() / 3;
    const QVector<int> starts = triangleStarts(count);
    base.mesh =
        std::make_unique<TriangleHalfEdgeMesh>(base.positions, base.triangles, QVector<int>(count, 3), starts, nullptr);
    base.neighbours = GeometryStack2::buildVertexNeighbours(base.triangles, starts, base.positions.size());
    base.averageEdge = float(averageEdgeLength(base.positions, base.triangles));
}

// A bumpy torus of nu x nv vertices scaled so that its largest side is 1, as
// the wrapping frame has it.
Base& torus(int vertexCount)
{
    // Keyed by the requested count, so benchmarks asking for the same size share one mesh and its
    // construction stays outside their timed loops.
    static std::map<int, std::unique_ptr<Base>> cache;
    std::unique_ptr<Base>& slot = cache[vertexCount];
    if (slot)
        return *slot;
    slot = std::make_unique<Base>();
    Base& base = *slot;
    // Gives about 2.5 times as many steps around the ring as around the tube. For 10000 this makes
    // nv 63 and nu 158, so 9954 vertices; the true count is a little below the requested one.
    const int nv = int(std::sqrt(vertexCount / 2.5));
    const int nu = vertexCount / nv;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            const double u = 2 * pi * i / nu, v = 2 * pi * j / nv;
            // The bumps keep the tube radius between 0.14 and 0.16. With the ring radius of 0.35
            // the torus reaches about 0.5 from its axis, which makes its largest side about 1.
            const double r = 0.15 + 0.01 * std::sin(7 * u) * std::cos(5 * v);
            const double ring = 0.35 + r * std::cos(v);
            base.positions.append(
                QVector3D(float(ring * std::cos(u)), float(ring * std::sin(u)), float(r * std::sin(v))));
        }
    }
    // Wraps both indices, so the last row and column join the first ones and the surface closes
    // without duplicate vertices: with nv 63, at(i, 63) is at(i, 0).
    const auto at = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            // Each cell is split along the diagonal from (i, j) to (i + 1, j + 1), and both halves
            // wind the same way, so neighbouring triangles run along their shared edge in opposite
            // directions.
            base.triangles << at(i, j) << at(i + 1, j) << at(i + 1, j + 1);
            base.triangles << at(i, j) << at(i + 1, j + 1) << at(i, j + 1);
        }
    }
    finish(base);
    return base;
}

// The triangulated cow of the shared test data, normalised; null when absent.
Base* realMesh()
{
    static std::unique_ptr<Base> base;
    static bool tried = false;
    if (tried)
        return base.get();
    // Set before the attempt, so a missing or unreadable file is not tried again and later calls
    // return null at once.
    tried = true;
    const QString path = QStringLiteral(ORLIM_TESTDATA_DIR "/spot/spot_triangulated.obj");
    if (!QFileInfo::exists(path))
        return nullptr;
    QVector<QVector2D> uvs;
    QVector<int> corners, uvCorners, starts, sizes, groups, materials;
    QVector<QString> groupNames, materialNames;
    QString library, error;
    auto loaded = std::make_unique<Base>();
    if (!readObjFile(path, loaded->positions, uvs, corners, uvCorners, starts, sizes, groups, groupNames, materials,
                     materialNames, library, error, false))
        return nullptr;
    // Splits each polygon into a fan around its first corner: a triangle passes through as it is,
    // and a pentagon gives three triangles. The last entry of starts only marks the end.
    for (int p = 0; p + 1 < starts.size(); ++p)
        for (int k = 1; k + 1 < starts[p + 1] - starts[p]; ++k)
            loaded->triangles << corners[starts[p]] << corners[starts[p] + k] << corners[starts[p] + k + 1];
    QVector3D low = loaded->positions.first(), high = low;
    for (const QVector3D& p : loaded->positions)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    const QVector3D size = high - low;
    // One factor for all axes keeps the proportions: a mesh 2 units long is multiplied by 0.5. It
    // is scaled but not moved to the origin.
    const float scale = 1.0f / std::max({size.x(), size.y(), size.z()});
    for (QVector3D& p : loaded->positions)
        p *= scale;
    finish(*loaded);
    // Stored only after everything has succeeded, so a failed load leaves the null that callers
    // test for.
    base = std::move(loaded);
    return base.get();
}

// Radius of the coarsest default level, where the fronts run farthest.
float coarseRadius(const Base& base)
{
    const Wrapping::WrappingParameters p;
    // The multipliers are factors of the average edge, so the radius follows the mesh's
    // resolution. The last argument, 0, picks the coarsest level.
    return levelRadius(p.samplingMinMultiplier * base.averageEdge, p.samplingMaxMultiplier * base.averageEdge,
                       p.nSubdivisions, 0);
}

// Times each level of one build: setLevel marks the start of a level.
class LevelTimer : public DeformationGraphCreatorUpdateCallback
{
public:
    void begin(int) override {}
    void setLevel(int) override { stamp(); }
    void beginNodes(int) override {}
    void nodesProgress(int) override {}
    void endNodes() override {}
    void beginWeights(int) override {}
    void weightsProgress(int) override {}
    void endWeights() override {}
    // The closing stamp ends the last level; without it that level would have no duration.
    void finish() override { stamp(); }

    std::vector<double> levelSeconds() const
    {
        // Each duration is the gap between two neighbouring stamps, so three levels plus finish()
        // give four stamps and three values. Fewer than two stamps give an empty list.
        std::vector<double> result;
        for (size_t i = 1; i < stamps.size(); ++i)
            result.push_back(std::chrono::duration<double>(stamps[i] - stamps[i - 1]).count());
        return result;
    }

private:
    void stamp() { stamps.push_back(std::chrono::steady_clock::now()); }
    std::vector<std::chrono::steady_clock::time_point> stamps;
};

void buildLevels(benchmark::State& state, Base& base)
{
    const Wrapping::WrappingParameters p;
    // Made once before the loop, so its construction is not part of the measured build.
    GeodesicNodesCreator4 creator(p.nNodesToUse, base.mesh.get(), base.neighbours);
    QVector<QVector<QVector3D>> positions;
    QVector<Velm::VCompressedRows<int>> nodes, graphs;
    QVector<Velm::VCompressedRows<float>> weights;
    std::vector<double> seconds;
    for (auto _ : state) {
        // A new timer per iteration keeps the stamps of separate builds apart.
        LevelTimer timer;
        createDeformationGraphLevels(creator, p.samplingMinMultiplier * base.averageEdge,
                                     p.samplingMaxMultiplier * base.averageEdge, p.nSubdivisions, positions, nodes,
                                     weights, graphs, &timer);
        // Overwritten each time, so the counters below describe the last build only.
        seconds = timer.levelSeconds();
    }
    state.counters["vertices"] = base.positions.size();
    // Build order runs finest first; level k (0 coarsest) was built at n - 1 - k.
    for (int k = 0; k < positions.size(); ++k) {
        state.counters["level" + std::to_string(k) + "_nodes"] = positions[k].size();
        // With four levels, level 0 takes its time from seconds[3] and level 3 from seconds[0].
        // This needs exactly one setLevel() call per level.
        state.counters["level" + std::to_string(k) + "_s"] = seconds[size_t(positions.size() - 1 - k)];
    }
}

void BM_GraphLevels(benchmark::State& state)
{
    buildLevels(state, torus(int(state.range(0))));
}

void BM_GraphLevels_RealMesh(benchmark::State& state)
{
    Base* base = realMesh();
    if (!base) {
        state.SkipWithError("shared test mesh spot_triangulated.obj not present");
        // SkipWithError() does not leave the function; without the return the null pointer would
        // be dereferenced below.
        return;
    }
    buildLevels(state, *base);
}

void BM_SampleNodes(benchmark::State& state)
{
    Base& base = torus(int(state.range(0)));
    // Allocated once and reused by all iterations, so the timing covers the sampling and not this
    // setup.
    GeodesicWorkspace workspace(base.mesh->vertexCount());
    QVector<int> nodes;
    for (auto _ : state)
        nodes = sampleNodes(*base.mesh, coarseRadius(base), workspace, nullptr);
    state.counters["nodes"] = nodes.size();
}

// The same loop with a whole-mesh reset per propagation.
void BM_SampleNodes_FullReset(benchmark::State& state)
{
    Base& base = torus(int(state.range(0)));
    const int n = base.mesh->vertexCount();
    QVector<char> accepted(n, 0);
    QVector<float> distances(n, kUnreachedDistance);
    IndexedHeap heap(n, &IndexedHeap::lessThan);
    const float radius = coarseRadius(base);
    int nodeCount = 0;
    for (auto _ : state) {
        // Starts empty in every iteration; a kept array would have all vertices covered, and the
        // second run would do nothing.
        QVector<char> covered(n, 0);
        nodeCount = 0;
        for (int v = 0; v < n; ++v) {
            // Greedy choice in index order: a vertex that no earlier node has covered becomes a
            // node itself.
            if (covered[v])
                continue;
            covered[v] = 1;
            ++nodeCount;
            GeodesicPropagation propagation(v, *base.mesh, &accepted, &distances, &heap);
            while (propagation.hasNext()) {
                const int u = propagation.next();
                // The distance belongs to the vertex just returned by next(). Breaking here relies
                // on vertices arriving nearest first; the one beyond the radius stays uncovered
                // and can become a node later.
                if (propagation.currentDistance() > radius)
                    break;
                covered[u] = 1;
            }
        }
    }
    state.counters["nodes"] = nodeCount;
}

// The same loop with Dijkstra over the edges: a lower bound on what any
// front-based sampler can cost.
void BM_SampleNodes_Dijkstra(benchmark::State& state)
{
    Base& base = torus(int(state.range(0)));
    const int n = base.positions.size();
    const Velm::VCompressedRows<int>& rows = base.neighbours;
    const float radius = coarseRadius(base);
    std::vector<float> distance(size_t(n), kUnreachedDistance);
    // The vertices whose distance the latest search changed. It outlives the iteration on purpose,
    // because distance does too.
    std::vector<int> touched;
    int nodeCount = 0;
    using Entry = std::pair<float, int>;
    for (auto _ : state) {
        std::vector<char> covered(size_t(n), 0);
        nodeCount = 0;
        for (int v = 0; v < n; ++v) {
            if (covered[size_t(v)])
                continue;
            covered[size_t(v)] = 1;
            ++nodeCount;
            // Undoes only the previous search instead of clearing the whole array. At the start of
            // an iteration this also removes what the last search of the iteration before left
            // behind.
            for (int t : touched)
                distance[size_t(t)] = kUnreachedDistance;
            touched.clear();
            // std::greater turns the queue into a min-heap, so the nearest entry comes out first.
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
            distance[size_t(v)] = 0;
            touched.push_back(v);
            queue.push({0.0f, v});
            while (!queue.empty()) {
                const Entry top = queue.top();
                queue.pop();
                // An improved vertex is pushed again and its old entry stays in the queue. If a
                // vertex was pushed at 0.5 and then at 0.3, the 0.5 entry comes out later and is
                // skipped here.
                if (top.first > distance[size_t(top.second)])
                    continue;
                // Every entry still queued is at least this far away, so the search can end.
                if (top.first > radius)
                    break;
                covered[size_t(top.second)] = 1;
                const QVector3D p = base.positions[top.second];
                for (const int* w = rows.rowBegin(top.second); w != rows.rowEnd(top.second); ++w) {
                    const float d = top.first + (base.positions[*w] - p).length();
                    if (d < distance[size_t(*w)]) {
                        // Tested before the new distance is written, so each vertex enters touched
                        // once, on its first visit. The exact comparison works because the marker
                        // is only ever assigned, not computed.
                        if (distance[size_t(*w)] == kUnreachedDistance)
                            touched.push_back(*w);
                        distance[size_t(*w)] = d;
                        queue.push({d, *w});
                    }
                }
            }
        }
    }
    state.counters["nodes"] = nodeCount;
}

// Maps each vertex to its node at the coarsest level, with a negative value where the vertex is no
// node. Both influence benchmarks start from this same sampling, which keeps their figures
// comparable.
QVector<int> coarseNodeOfVertex(Base& base)
{
    GeodesicWorkspace workspace(base.mesh->vertexCount());
    return nodeIndexOfVertex(sampleNodes(*base.mesh, coarseRadius(base), workspace, nullptr), base.mesh->vertexCount());
}

void BM_Influences(benchmark::State& state)
{
    Base& base = torus(int(state.range(0)));
    // The sampling runs before the timed loop, so only the nearest-node search is measured.
    const QVector<int> nodeOfVertex = coarseNodeOfVertex(base);
    GeodesicWorkspace workspace(base.mesh->vertexCount());
    Velm::VCompressedRows<int> nodes;
    Velm::VCompressedRows<float> weights;
    for (auto _ : state)
        computeInfluences(nodeOfVertex, *base.mesh, Wrapping::WrappingParameters().nNodesToUse, workspace, nodes,
                          weights, nullptr);
    // The number of vertex-node pairs over all rows; the full-reset variant reports its own count
    // under the same name for comparison.
    state.counters["influences"] = double(nodes.items.size());
}

void BM_Influences_FullReset(benchmark::State& state)
{
    Base& base = torus(int(state.range(0)));
    const QVector<int> nodeOfVertex = coarseNodeOfVertex(base);
    const int n = base.mesh->vertexCount();
    const int k = Wrapping::WrappingParameters().nNodesToUse;
    QVector<char> accepted(n, 0);
    QVector<float> distances(n, kUnreachedDistance);
    IndexedHeap heap(n, &IndexedHeap::lessThan);
    double influences = 0;
    for (auto _ : state) {
        // Cleared per iteration so that the counter holds the result of one run, not a sum over
        // all of them.
        influences = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int j = 0; j < n; ++j) {
                GeodesicPropagation propagation(j, *base.mesh, &accepted, &distances, &heap);
                int found = 0;
                // The first pass stops at k nodes and the second at k + 1, so the second runs one
                // node further. A vertex that reaches fewer nodes ends when the propagation runs
                // out.
                while (propagation.hasNext() && found < k + pass) {
                    if (nodeOfVertex[propagation.next()] >= 0)
                        ++found;
                }
                // Counts in the second pass only, so nothing is added twice, and drops the extra
                // node: with k = 4, finding 5 adds 4.
                if (pass == 1)
                    influences += std::min(found, k);
            }
        }
    }
    state.counters["influences"] = influences;
}

} // namespace

// One iteration is one complete build of all levels. Real time is reported because CPU time would
// by default cover only the main thread and miss work done on others.
BENCHMARK(BM_GraphLevels)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
// Takes no size argument, since the vertex count comes from the loaded file.
BENCHMARK(BM_GraphLevels_RealMesh)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SampleNodes)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleNodes_Dijkstra)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
// The resets alone cost nodes times vertices, so the time grows much faster than the mesh; only
// the two smaller sizes are run.
BENCHMARK(BM_SampleNodes_FullReset)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_Influences)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Two propagations per vertex, each resetting the whole mesh: at the smaller size, 2 x 9954 resets
// of 9954 vertices, about 198 million in all.
BENCHMARK(BM_Influences_FullReset)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
