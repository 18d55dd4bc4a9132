// The lattice deformation at the size of a real base mesh with several
// components: 200k points moved by the displacements of a 20k-vertex part
// (k = 4, the page's default, and k = 1, the save path). Thread counts 1 to 8;
// the peer is the same query loop on one thread that clears the whole neighbour
// heap before every query instead of only the entries it used.
#include "modules/lattice/LatticeDeformation.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNeighbourHeap.h"
#include "spatial/KDTreeNodeBase.h"

#include <QCoreApplication>
#include <QVector3D>
#include <QVector>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

struct Scene
{
    QVector<QVector3D> points, original, deformed;
};

// A sphere of 20k vertices (the wrapped part) inside a cloud of 200k points
// around it (the other components), the part swollen and twisted a little.
const Scene& scene()
{
    static const Scene s = [] {
        Scene scene;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < 20000; ++i) {
            const QVector3D d = QVector3D(unit(random), unit(random), unit(random)).normalized();
            scene.original.append(d);
            scene.deformed.append(d * 1.1f + QVector3D(0.05f * d.y(), 0.0f, 0.02f));
        }
        for (int i = 0; i < 200000; ++i)
            scene.points.append(QVector3D(unit(random), unit(random), unit(random)) * 1.5f);
        return scene;
    }();
    return s;
}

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
    ->UseRealTime();

// The queries alone with a full clear per point: the cost the partial reset removes.
void BM_FullHeapClearPeer(benchmark::State& state)
{
    const Scene& s = scene();
    std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(s.original, 50));
    const int k = int(state.range(0));
    for (auto _ : state) {
        KDTree::NeighbourHeap heap(s.original.size());
        double sum = 0.0;
        for (const QVector3D& p : s.points) {
            heap.clear();
            tree->findKNearestPointsInds(p, s.original, k, heap);
            sum += heap.items[0].squaredDistance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * s.points.size());
}
BENCHMARK(BM_FullHeapClearPeer)->Arg(4)->ArgName("k")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
