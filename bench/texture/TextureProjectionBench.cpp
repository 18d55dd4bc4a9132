// Texture projection at the page's largest usual size: a scan of about 500k
// triangles (a UV sphere) with a 4096 x 4096 texture projected onto a coarser
// sphere inside it whose layout covers the whole UV square, 4096 x 4096
// texels, on 1, 2, 3 and all the processors the benchmark may run on. The
// projection starts one thread per processor the process may use, so each row
// narrows the process's affinity to its first processors for the run. Compare
// the rows of one run: the ratio of the 1-processor time to the others is the
// scaling.
#include "bench/texture/ProjectionScene.h"
#include "modules/texture/TextureProjection.h"
#include "services/threads/ProcessorCount.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <sched.h>

namespace {

using projectionbench::scene;
using projectionbench::Scene;

// Narrows the process's processors to the first count of those it had, for its lifetime.
class FirstProcessors
{
public:
    explicit FirstProcessors(int count)
    {
        CPU_ZERO(&m_saved);
        m_valid = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        if (!m_valid || count <= 0)
            return;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        sched_setaffinity(0, sizeof narrowed, &narrowed);
    }
    ~FirstProcessors()
    {
        if (m_valid)
            sched_setaffinity(0, sizeof m_saved, &m_saved);
    }

private:
    cpu_set_t m_saved;
    bool m_valid = false;
};

void BM_ProjectTexture4096(benchmark::State& state)
{
    Scene& s = scene();
    const FirstProcessors processors(int(state.range(0)));
    const Velm::VTextureProjectionTools::ProjectionInputs in = projectionbench::inputs(s);
    for (auto _ : state) {
        const auto result = Velm::VTextureProjectionTools::projectTexture(in);
        benchmark::DoNotOptimize(result.image.constBits());
        if (!result.ok)
            state.SkipWithError("projection refused");
    }
    state.counters["threads"] = Velm::processorsForWork();
    state.counters["texels/s"] = benchmark::Counter(4096.0 * 4096.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProjectTexture4096)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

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
