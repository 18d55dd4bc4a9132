// Topological symmetry detection on ~100k polygons: a shuffled mirrored mesh
// (the search stops at the first matching guess) and a mesh without symmetry
// (the worst case: every candidate of both phases is tried). The peer is one
// breadth-first distance pass over the same neighbour table, the least any
// search over the mesh has to do. Counters give the neighbour table's memory
// in its compact layout and what a fixed-width layout (rows x widest row)
// would take. A regular grid with a defect, where every guess looks right for
// a long way, is timed with and without the vertex-class pruning. On a grid
// of a million vertices, the delay from a cancel to the search's return: a
// token cancelled before the call, and one cancelled from another thread at
// moments spread over the stages that build the search's tables (the longest
// delay is the counter that matters).
#include "spatial/SymmetryPolygonList.h"
#include "spatial/TopologicalSymmetry.h"
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using SymmetryTestMeshes::PolygonArrays;

const PolygonArrays& symmetricMesh()
{
    // 2 x 180 x 170 cells, each a quad or two triangles: about 100k polygons.
    static const PolygonArrays mesh =
        SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(180, 170, 7), 11);
    return mesh;
}

const PolygonArrays& asymmetricMesh()
{
    static const PolygonArrays mesh =
        SymmetryTestMeshes::shuffled(SymmetryTestMeshes::randomDiagonalGrid(250, 200, 3), 5);
    return mesh;
}

const QVector<QVector<int>>& defectGrid()
{
    static const QVector<QVector<int>> polygons = SymmetryTestMeshes::quadGridWithDefect(100, 80);
    return polygons;
}

void defectGridDetection(benchmark::State& state, bool prune)
{
    // Start in the middle, far from the defect and the border.
    const int middle = 40 * 101 + 50;
    for (auto _ : state) {
        QVector<QVector<int>> pairs;
        if (TopologicalSymmetry::detectTopologicalSymmetryInPolygons(defectGrid(), middle, pairs, prune)
            != TopologicalSymmetry::SearchOutcome::NotFound)
            state.SkipWithError("unexpected symmetry");
    }
    state.counters["polygons"] = defectGrid().size();
}

// A grid of 1000 x 1000 vertices in the mesh's arrays, as the detection
// worker hands them to the search.
const PolygonArrays& millionVertexGrid()
{
    static const PolygonArrays mesh = [] {
        PolygonArrays arrays;
        for (QVector<int> polygon : SymmetryTestMeshes::quadGrid(999, 999)) {
            for (int& v : polygon)
                --v;
            arrays.addPolygon(polygon);
        }
        return arrays;
    }();
    return mesh;
}

bool detectInTheGrid(QVector<QVector<int>>& pairs, const TopologicalSymmetry::SearchControl& control)
{
    const PolygonArrays& grid = millionVertexGrid();
    return TopologicalSymmetry::detectTopologicalSymmetry(grid.polygonStarts, grid.polygonVertexIndices,
                                                          500 * 1000 + 501, pairs, control)
           == TopologicalSymmetry::SearchOutcome::Found;
}

// Milliseconds from token.cancel() (run at once or from another thread after
// cancelAfterMs) to the search's return.
double cancelDelayMs(int cancelAfterMs)
{
    TopologicalSymmetry::SearchControl control;
    if (cancelAfterMs < 0)
        control.cancel.cancel();
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    std::thread canceller;
    clock.start();
    if (cancelAfterMs >= 0) {
        canceller = std::thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (returned.wait_for(lock, std::chrono::milliseconds(cancelAfterMs), [&done] { return done; }))
                return;
            cancelledAt = clock.nsecsElapsed();
            control.cancel.cancel();
        });
    } else {
        cancelledAt = 0;
    }
    QVector<QVector<int>> pairs;
    detectInTheGrid(pairs, control);
    const qint64 end = clock.nsecsElapsed();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_all();
    if (canceller.joinable())
        canceller.join();
    if (!pairs.isEmpty() || cancelledAt < 0)
        return -1.0; // the search ended before the cancel
    return double(end - cancelledAt) * 1e-6;
}

void addTableCounters(benchmark::State& state, const PolygonArrays& mesh)
{
    const TopologicalSymmetry::VertexNeighbourTable table(
        TopologicalSymmetry::oneBasedPolygons(mesh.polygonStarts, mesh.polygonVertexIndices));
    state.counters["polygons"] = mesh.polygonCount();
    state.counters["tableBytes"] = double(table.memoryBytes());
    state.counters["fixedWidthBytes"] = double(table.rowCount()) * table.width() * sizeof(int);
}

void detection(benchmark::State& state, const PolygonArrays& mesh, bool expected)
{
    for (auto _ : state) {
        QVector<QVector<int>> pairs;
        const bool found =
            TopologicalSymmetry::detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs)
            == TopologicalSymmetry::SearchOutcome::Found;
        if (found != expected)
            state.SkipWithError("unexpected detection result");
        benchmark::DoNotOptimize(pairs);
    }
    addTableCounters(state, mesh);
}

void breadthFirst(benchmark::State& state, const PolygonArrays& mesh)
{
    const TopologicalSymmetry::VertexNeighbourTable table(
        TopologicalSymmetry::oneBasedPolygons(mesh.polygonStarts, mesh.polygonVertexIndices));
    for (auto _ : state)
        benchmark::DoNotOptimize(TopologicalSymmetry::breadthFirstDistances(table, 1));
    addTableCounters(state, mesh);
}

void BM_SymmetricMesh_TopologicalDetection(benchmark::State& state)
{
    detection(state, symmetricMesh(), true);
}
void BM_SymmetricMesh_BreadthFirstDistances(benchmark::State& state)
{
    breadthFirst(state, symmetricMesh());
}
void BM_AsymmetricMesh_TopologicalDetection(benchmark::State& state)
{
    detection(state, asymmetricMesh(), false);
}
void BM_AsymmetricMesh_BreadthFirstDistances(benchmark::State& state)
{
    breadthFirst(state, asymmetricMesh());
}

void BM_DefectGrid_TopologicalDetection(benchmark::State& state)
{
    defectGridDetection(state, true);
}
void BM_DefectGrid_WithoutClassPruning(benchmark::State& state)
{
    defectGridDetection(state, false);
}

void BM_MillionVertexGrid_CancelledBeforeTheCall(benchmark::State& state)
{
    millionVertexGrid();
    for (auto _ : state)
        state.SetIterationTime(cancelDelayMs(-1) * 1e-3);
    state.counters["polygons"] = millionVertexGrid().polygonCount();
}

// The whole search on the grid, the length the cancel moments below spread over.
void BM_MillionVertexGrid_TopologicalDetection(benchmark::State& state)
{
    for (auto _ : state) {
        QVector<QVector<int>> pairs;
        if (!detectInTheGrid(pairs, TopologicalSymmetry::SearchControl()))
            state.SkipWithError("the grid's symmetry was not found");
        benchmark::DoNotOptimize(pairs);
    }
}

void BM_MillionVertexGrid_CancelledDuringTheSearch(benchmark::State& state)
{
    millionVertexGrid();
    double longest = 0.0;
    double sum = 0.0;
    int samples = 0;
    for (auto _ : state) {
        for (int moment = 0; moment <= 2000; moment += 100) {
            const double delay = cancelDelayMs(moment);
            if (delay < 0)
                continue;
            longest = std::max(longest, delay);
            sum += delay;
            ++samples;
        }
    }
    state.counters["longestDelayMs"] = longest;
    state.counters["meanDelayMs"] = samples > 0 ? sum / samples : 0.0;
    state.counters["samples"] = samples;
}

} // namespace

BENCHMARK(BM_MillionVertexGrid_CancelledBeforeTheCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MillionVertexGrid_TopologicalDetection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MillionVertexGrid_CancelledDuringTheSearch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SymmetricMesh_TopologicalDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymmetricMesh_BreadthFirstDistances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsymmetricMesh_TopologicalDetection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AsymmetricMesh_BreadthFirstDistances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectGrid_TopologicalDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectGrid_WithoutClassPruning)->Unit(benchmark::kMillisecond)->Iterations(1);
