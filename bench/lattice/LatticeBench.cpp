// The lattice deformation at the size of a real base mesh with several
// components: 200k points moved by the displacements of a 20k-vertex part
// (k = 4, the page's default, and k = 1, the save path), thread counts 1 to 8;
// and the query loop alone on one thread, emptying the neighbour heap by a
// full clear (the peer) or by resetting only the entries it used.
#include "bench/lattice/LatticeScene.h"
#include "modules/lattice/LatticeDeformation.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNeighbourHeap.h"
#include "spatial/KDTreeNodeBase.h"

#include <QCoreApplication>
#include <QVector3D>
#include <QVector>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <memory>

namespace {

using latticebench::scene;
using latticebench::Scene;

void BM_Lattice(benchmark::State& state)
{
    const Scene& s = scene();
    const int threads = omp_get_max_threads();
    omp_set_num_threads(int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            VelmPlugin::computeLatticeDeformation(s.points, s.original, s.deformed, unsigned(state.range(0)), nullptr));
    omp_set_num_threads(threads);
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_Lattice)
    ->ArgsProduct({{4, 1}, {1, 2, 4, 8}})
    ->ArgNames({"k", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The k-nearest queries alone, the heap emptied before each one either by
// clearing its whole position table (the peer) or by resetting only the
// entries the last query left in it (what the deformation does).
void queryLoop(benchmark::State& state, bool fullClear)
{
    const Scene& s = scene();
    std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(s.original, 50));
    const int k = int(state.range(0));
    for (auto _ : state) {
        KDTree::NeighbourHeap heap(s.original.size());
        double sum = 0.0;
        for (const QVector3D& p : s.points) {
            if (fullClear) {
                heap.clear();
            } else {
                for (int e = 0; e < heap.count; ++e)
                    heap.positions[heap.items[e].pointIndex] = -1;
                heap.count = 0;
            }
            tree->findKNearestPointsInds(p, s.original, k, heap);
            sum += heap.items[0].squaredDistance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
void BM_QueriesFullHeapClearPeer(benchmark::State& state)
{
    queryLoop(state, true);
}
void BM_QueriesResettingUsedEntries(benchmark::State& state)
{
    queryLoop(state, false);
}
BENCHMARK(BM_QueriesFullHeapClearPeer)
    ->Arg(4)
    ->ArgName("k")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_QueriesResettingUsedEntries)
    ->Arg(4)
    ->ArgName("k")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

// The progress reports need the application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
