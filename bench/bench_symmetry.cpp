// Topological symmetry detection on ~100k polygons: a shuffled mirrored mesh
// (the search stops at the first matching guess) and a mesh without symmetry
// (the worst case: every candidate of both phases is tried). The peer is one
// breadth-first distance pass over the same neighbour table, the least any
// search over the mesh has to do. Counters give the neighbour table's memory
// in its compact layout and what a fixed-width layout (rows x widest row)
// would take. A regular grid with a defect, where every guess looks right for
// a long way, is timed with and without the vertex-class pruning.
#include "spatial/SymmetryPolygonList.h"
#include "spatial/TopologicalSymmetry.h"
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <benchmark/benchmark.h>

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
        if (TopologicalSymmetry::detectTopologicalSymmetryInPolygons(defectGrid(), middle, pairs, prune))
            state.SkipWithError("unexpected symmetry");
    }
    state.counters["polygons"] = defectGrid().size();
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
            TopologicalSymmetry::detectTopologicalSymmetry(mesh.polygonStarts, mesh.polygonVertexIndices, 1, pairs);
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

} // namespace

BENCHMARK(BM_SymmetricMesh_TopologicalDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymmetricMesh_BreadthFirstDistances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsymmetricMesh_TopologicalDetection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AsymmetricMesh_BreadthFirstDistances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectGrid_TopologicalDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectGrid_WithoutClassPruning)->Unit(benchmark::kMillisecond)->Iterations(1);
