// Vertex classes for pruning the symmetry search: the orbits of a grid's
// symmetries written out by hand, mirror partners of a shuffled mesh, the
// face-joining precondition, and the search giving the same answer with and
// without pruning.
#include "spatial/SymmetryVertexClasses.h"
#include "spatial/HalfEdgeTopology.h"
#include "spatial/TopologicalSymmetry.h"
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <gtest/gtest.h>

using namespace TopologicalSymmetry;
using Pairs = QVector<QVector<int>>;

TEST(SymmetryVertexClasses, GridClassesAreTheOrbitsOfItsFourSymmetries)
{
    // 5 x 3 quads, 6 x 4 vertices: the symmetries are the two flips and the half turn.
    const int columns = 5, rows = 3, w = columns + 1;
    const VertexNeighbourTable table(SymmetryTestMeshes::quadGrid(columns, rows));
    const QVector<int> classes = refineVertexClasses(table);
    auto orbitKey = [&](int v) {
        const int r = (v - 1) / w, c = (v - 1) % w;
        return QPair<int, int>(std::min(r, rows - r), std::min(c, columns - c));
    };
    for (int a = 1; a < table.rowCount(); ++a)
        for (int b = 1; b < table.rowCount(); ++b)
            EXPECT_EQ(classes[a] == classes[b], orbitKey(a) == orbitKey(b)) << a << " " << b;
}

TEST(SymmetryVertexClasses, MirrorPartnersShareTheirClass)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(7, 6, 41), 3);
    const VertexNeighbourTable table(SymmetryTestMeshes::oneBased(mesh));
    const QVector<int> classes = refineVertexClasses(table);
    int distinct = 0;
    for (int v = 0; v < mesh.vertices.size(); ++v) {
        EXPECT_EQ(classes[v + 1], classes[mesh.mirrorOf[v] + 1]) << v;
        distinct += classes.indexOf(classes[v + 1]) == v + 1;
    }
    EXPECT_GT(distinct, mesh.vertices.size() / 3); // an irregular mesh splits into many classes
}

TEST(SymmetryVertexClasses, FacesJoinedOnlyOnManifoldConsistentPieces)
{
    struct Case
    {
        const char* name;
        QVector<QVector<int>> polygons;
        bool joined;
    };
    const Case cases[] = {
        {"split quad", {{1, 2, 3}, {1, 3, 4}}, true},
        {"two pieces", {{1, 2, 3}, {4, 5, 6}}, true},
        {"bowtie", {{1, 2, 3}, {1, 4, 5}}, false},
        {"orientation clash", {{1, 2, 3}, {1, 2, 4}}, false},
        {"no polygons", {}, true},
    };
    for (const Case& c : cases) {
        const HalfEdgeTopology topology(c.polygons, true);
        const VertexNeighbourTable table(c.polygons);
        EXPECT_EQ(verticesHaveJoinedFaces(topology, table.rowCount()), c.joined) << c.name;
    }
}

TEST(SymmetryVertexClasses, PruningNeverChangesTheDetection)
{
    QVector<QVector<QVector<int>>> meshes{
        {{1, 2, 3}, {1, 3, 4}},
        SymmetryTestMeshes::quadGrid(3, 2),
        SymmetryTestMeshes::quadGridWithDefect(9, 7),
        SymmetryTestMeshes::oneBased(SymmetryTestMeshes::randomDiagonalGrid(8, 6, 2)),
        // A bowtie joining two mirrored split quads: no pruning there.
        {{1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 7}},
    };
    for (unsigned seed = 1; seed <= 6; ++seed)
        meshes.append(SymmetryTestMeshes::oneBased(
            SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(3 + seed, 4, seed), seed)));
    for (int i = 0; i < meshes.size(); ++i) {
        for (int start : {1, 2, 5}) {
            Pairs pruned;
            Pairs plain;
            const SearchOutcome a = detectTopologicalSymmetryInPolygons(meshes[i], start, pruned, true);
            const SearchOutcome b = detectTopologicalSymmetryInPolygons(meshes[i], start, plain, false);
            EXPECT_EQ(a, b) << i << " " << start;
            EXPECT_EQ(pruned, plain) << i << " " << start;
        }
    }
}
