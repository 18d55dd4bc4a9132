// How long work goes on once it is cancelled: for each kind of long work (a 4096 x 4096
// texture projection, a lattice run, a symmetry search on a grid of a million vertices,
// a wrap of a base of about 160k vertices), runs
// uncancelled to learn its length, then 20 runs cancelled from another thread at
// moments spread evenly over nine tenths of that length (the wrap's length is measured
// once; --wrap-window S keeps its cancels to its first S seconds). The delay runs from
// the cancel to the return of the work: a wrap's fine levels, at the end, free the
// largest problems, so the whole run is sampled unless told otherwise.
// Prints every delay, then per kind the number of cancels met, the median and the longest
// delay and the 95th percentile.
//
//   taskset -c 0,1 bench_cancel [--kinds projection,lattice,symmetry,wrap] [--wrap-window S]
//                               [--wrap-cancels N]
//
// Pin it to two cores as above: the delays that matter are those of a small machine.
#include "bench/lattice/LatticeScene.h"
#include "bench/texture/ProjectionScene.h"
#include "mesh/GeomStackTriangulated.h"
#include "modules/lattice/LatticeDeformation.h"
#include "modules/texture/TextureProjection.h"
#include "services/threads/CancelToken.h"
#include "spatial/TopologicalSymmetry.h"
#include "tests/support/SymmetryTestMeshes.h"
#include "tests/support/TestMeshes.h"
#include "tests/support/WrapTestMeshes.h"
#include "wrapping/WrappingParameters.h"
#include "wrapping/WrappingRequest.h"
#include "wrapping/WrappingWorker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One run of a kind of work: run() does it on the calling thread, cancel() may come
// from any thread meanwhile.
struct Run
{
    std::function<void()> run;
    std::function<void()> cancel;
};

struct Delays
{
    const char* kind = "";
    double length = 0.0;         // of the uncancelled run, seconds
    std::vector<double> seconds; // of the runs that met their cancel
};

// Runs prepare()'s work whole (the shorter of wholeRuns runs gives its length), then
// moments times cancelled at moments spread over window seconds (the whole run's
// length when window is 0).
Delays measure(const char* kind, const std::function<Run()>& prepare, double window = 0.0, int wholeRuns = 2,
               int moments = 20)
{
    Delays delays;
    delays.kind = kind;
    // Two whole runs by default: the first may pay for what is made once.
    for (int attempt = 0; attempt < wholeRuns; ++attempt) {
        const Run whole = prepare();
        const Clock::time_point start = Clock::now();
        whole.run();
        const double length = secondsBetween(start, Clock::now());
        delays.length = attempt == 0 ? length : std::min(delays.length, length);
    }
    // Moments up to nine tenths of the length, so that a run a little faster than the
    // measured one still meets every cancel.
    const double span = 0.9 * (window > 0.0 ? std::min(window, delays.length) : delays.length);
    std::printf("%s: whole run %.3f s; cancels over the first %.3f s\n", kind, delays.length, span);
    for (int k = 0; k < moments; ++k) {
        const Run cancelled = prepare();
        const double moment = span * (k + 0.5) / moments;
        std::atomic<bool> done{false};
        Clock::time_point cancelledAt{};
        std::atomic<bool> cancelSent{false};
        const Clock::time_point start = Clock::now();
        std::thread canceller([&] {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(moment)));
            if (done)
                return;
            cancelledAt = Clock::now();
            cancelSent = true;
            cancelled.cancel();
        });
        cancelled.run();
        const Clock::time_point end = Clock::now();
        done = true;
        canceller.join();
        if (!cancelSent) {
            std::printf("  at %.3f s: ended before the cancel\n", moment);
            continue;
        }
        const double delay = std::max(0.0, secondsBetween(cancelledAt, end));
        delays.seconds.push_back(delay);
        std::printf("  at %.3f s: %.1f ms\n", moment, delay * 1e3);
        std::fflush(stdout);
    }
    return delays;
}

void printSummary(const Delays& delays)
{
    std::vector<double> sorted = delays.seconds;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
        std::printf("%-11s no cancel came before the end\n", delays.kind);
        return;
    }
    const size_t p95 = size_t(std::ceil(0.95 * double(sorted.size()))) - 1;
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    std::printf("%-11s whole %8.3f s  cancels %2zu  median %7.1f ms  longest %7.1f ms  95th percentile %7.1f ms\n",
                delays.kind, delays.length, n, median * 1e3, sorted.back() * 1e3, sorted[p95] * 1e3);
}

Delays measureProjection()
{
    const projectionbench::Scene& scene = projectionbench::scene();
    return measure("projection", [&] {
        const Velm::VTextureProjectionTools::ProjectionInputs in = projectionbench::inputs(scene);
        const Velm::CancelToken token = in.cancel;
        return Run{[in] { Velm::VTextureProjectionTools::projectTexture(in); }, [token] { token.cancel(); }};
    });
}

// The lattice benchmark's scene: 200k points in 200 clusters off a 20k-vertex part.
Delays measureLattice()
{
    const latticebench::Scene& scene = latticebench::scene();
    return measure("lattice", [&] {
        const Velm::CancelToken token;
        return Run{[&, token] {
                       VelmPlugin::computeLatticeDeformation(scene.points, scene.original, scene.deformed, 4, nullptr,
                                                             token);
                   },
                   [token] { token.cancel(); }};
    });
}

// The symmetry search on a grid of 1000 x 1000 vertices, from its middle vertex, as
// the detection worker hands the mesh's arrays to it: the tables it builds before
// the first guess take most of the run.
Delays measureSymmetry()
{
    static const SymmetryTestMeshes::PolygonArrays grid = [] {
        SymmetryTestMeshes::PolygonArrays arrays;
        for (QVector<int> polygon : SymmetryTestMeshes::quadGrid(999, 999)) {
            for (int& v : polygon)
                --v; // numbered from 1
            arrays.addPolygon(polygon);
        }
        return arrays;
    }();
    return measure("symmetry", [&] {
        TopologicalSymmetry::SearchControl control;
        const Velm::CancelToken token = control.cancel;
        return Run{[control] {
                       QVector<QVector<int>> pairs;
                       TopologicalSymmetry::detectTopologicalSymmetry(grid.polygonStarts, grid.polygonVertexIndices,
                                                                      500 * 1000 + 501, pairs, control);
                   },
                   [token] { token.cancel(); }};
    });
}

// The wrap, through the wrapping worker's own cancel: a unit icosphere of 163,842
// vertices onto a bumpy ellipsoid of 655,362 vertices, default parameters, the worker
// run on the calling thread, its length measured once (a minute on two cores), cancelled
// at cancels moments. Kept to this function: the rest of the harness does not depend on
// how the wrap is cancelled.
Delays measureWrap(double window, int cancels)
{
    const WrapTest::Mesh sphere = WrapTest::icosphere(7);
    const WrapTest::Mesh bumpy = WrapTest::mapped(WrapTest::icosphere(8), [](const QVector3D& p) {
        const float bump = 0.03f * std::sin(9.0f * p.x()) * std::sin(7.0f * p.y()) * std::sin(8.0f * p.z());
        return QVector3D(1.15f * p.x(), 0.9f * p.y(), 1.0f * p.z()) * (1.0f + bump);
    });
    const GeometryStack2::GeomStackTriangulated base = testsupport::triangleListMesh(sphere.vertices, sphere.triangles);
    GeometryStack2::GeomStackTriangulated scan = testsupport::triangleListMesh(bumpy.vertices, bumpy.triangles);
    scan.computeVertexNormals();
    Wrapping::WrappingScene scene;
    scene.basemesh = &base;
    scene.scan = &scan;
    scene.selectedPolygons = Wrapping::allPolygons(base);
    const Wrapping::WrappingRequest request = Wrapping::makeWrappingRequest(scene, Wrapping::WrappingParameters());
    return measure(
        "wrap",
        [&] {
            std::shared_ptr<Velm::WrappingWorker> worker(Wrapping::createWrappingWorker(request));
            const Velm::CancelToken cancel = worker->cancelToken();
            return Run{[worker] { worker->start(); }, [cancel] { cancel.cancel(); }};
        },
        window, 1, cancels);
}

} // namespace

int main(int argc, char** argv)
{
    // The projection waits for its tiles in a Qt event loop.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption("kinds", "Comma-separated: projection, lattice, symmetry, wrap.", "list",
                                        "projection,lattice,symmetry,wrap"));
    parser.addOption(
        QCommandLineOption("wrap-window", "Seconds of the wrap to cancel in; 0: all of it.", "seconds", "0"));
    parser.addOption(QCommandLineOption("wrap-cancels", "Cancelled runs of the wrap.", "count", "20"));
    parser.process(app);
    const QStringList kinds = parser.value("kinds").split(',');
    // The wrap's and the solver's debug lines would bury the figures.
    const WrapTest::QuietDebug quiet;
    std::vector<Delays> all;
    if (kinds.contains("projection"))
        all.push_back(measureProjection());
    if (kinds.contains("lattice"))
        all.push_back(measureLattice());
    if (kinds.contains("symmetry"))
        all.push_back(measureSymmetry());
    if (kinds.contains("wrap"))
        all.push_back(measureWrap(parser.value("wrap-window").toDouble(), parser.value("wrap-cancels").toInt()));
    std::printf("\n");
    for (const Delays& delays : all)
        printSummary(delays);
    return 0;
}
