// Texture projection at the page's largest usual size: a scan of about 500k
// triangles (a UV sphere) with a 4096 x 4096 texture projected onto a coarser
// sphere inside it whose layout covers the whole UV square, 4096 x 4096
// texels, with the pool limited to 1, 2 and all threads. Compare the rows of
// one run: the ratio of the 1-thread time to the others is the scaling.
#include "bench/texture/ProjectionScene.h"
#include "modules/texture/TextureProjection.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

using projectionbench::scene;
using projectionbench::Scene;

void BM_ProjectTexture4096(benchmark::State& state)
{
    Scene& s = scene();
    const int threads = state.range(0) > 0 ? int(state.range(0)) : QThread::idealThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    const Velm::VTextureProjectionTools::ProjectionInputs in = projectionbench::inputs(s);
    for (auto _ : state) {
        const auto result = Velm::VTextureProjectionTools::projectTexture(in);
        benchmark::DoNotOptimize(result.image.constBits());
        if (!result.ok)
            state.SkipWithError("projection refused");
    }
    state.counters["threads"] = threads;
    state.counters["texels/s"] = benchmark::Counter(4096.0 * 4096.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProjectTexture4096)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The projection waits for its tiles in a Qt event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
