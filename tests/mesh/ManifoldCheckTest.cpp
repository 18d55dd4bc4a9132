/*
 * Checks edge pairing and the manifold test built on directed polygon edges, where corner c stands
 * for the edge from its vertex to that of the next corner in the polygon. An edge is sound with
 * one use or with two in opposite directions, and a vertex is at fault when its polygons do not
 * form a single fan. Hand-made meshes pin down each kind of fault, then random glued grids are
 * compared with a brute-force answer. Inputs whose indices do not fit are expected to be refused.
 */
#include "mesh/ManifoldCheck.h"

#include "tests/mesh/BruteForceTopology.h"
#include "tests/mesh/MeshFixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace GeometryStack2;
using MeshFixtures::PolygonArrays;

namespace {

// Builds a mesh from index lists. Positions stay at zero because only the number of vertices is
// used, and a count above the highest index leaves unused vertices.
PolygonArrays triangles(std::initializer_list<std::initializer_list<int>> list, int vertexCount)
{
    PolygonArrays a;
    a.vertices = QVector<QVector3D>(vertexCount);
    for (const auto& t : list)
        a.addPolygon(t);
    return a;
}

// Holds the result of one run. The edges list names a faulty edge by a corner number, the first
// one using it in the cases below, while vertices holds vertex numbers.
struct Check
{
    bool manifold;
    QVector<int> edges;
    QVector<int> vertices;
};

Check check(const PolygonArrays& a)
{
    Check c;
    // The vertex count is taken from the positions, so a mesh must size its vertices array even
    // when the coordinates do not matter.
    c.manifold = isManifold(a.corners, a.starts, a.vertices.size(), c.edges, c.vertices);
    return c;
}

// Tetrahedron wound outwards: closed and manifold.
PolygonArrays tetrahedron()
{
    return triangles({{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}, 4);
}

} // namespace

TEST(ManifoldCheckEdges, OppositeSecondUseMakesATwin)
{
    const PolygonArrays a = triangles({{0, 1, 2}, {2, 1, 3}}, 4);
    QVector<EdgeTwin> records;
    QVector<EdgeKey> keys;
    buildEdgeTwins(a.corners, a.starts, records, keys);
    ASSERT_EQ(records.size(), 5);
    // Records follow the first use of each edge, and a key puts the smaller vertex first. Corner 2
    // runs 2 -> 0 and gives {0, 2}, while corner 3 reuses {1, 2} and adds no record, so six
    // corners give five records.
    EXPECT_EQ(keys, (QVector<EdgeKey>{{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}}));
    EXPECT_EQ(records[1].corner, 1);
    EXPECT_EQ(records[1].twinCorner, 3);
    EXPECT_TRUE(records[1].manifold);
    EXPECT_EQ(records[0].twinCorner, -1);
    const Check c = check(a);
    EXPECT_TRUE(c.manifold);
    EXPECT_TRUE(c.edges.isEmpty());
    EXPECT_TRUE(c.vertices.isEmpty());
}

TEST(ManifoldCheckEdges, VertexEdgeRowsListIncidentRecords)
{
    const PolygonArrays a = triangles({{0, 1, 2}, {2, 1, 3}}, 5);
    QVector<EdgeTwin> records;
    QVector<EdgeKey> keys;
    buildEdgeTwins(a.corners, a.starts, records, keys);
    const Velm::VCompressedRows<int> rows = buildVertexEdges(keys, 5);
    // Row entries are positions in keys: vertex 1 appears in {0, 1}, {1, 2} and {1, 3}, which are
    // records 0, 1 and 3.
    EXPECT_EQ(std::vector<int>(rows.rowBegin(1), rows.rowEnd(1)), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(std::vector<int>(rows.rowBegin(2), rows.rowEnd(2)), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(rows.rowLength(4), 0);
    EXPECT_EQ(cornerPolygons(a.starts), (QVector<int>{0, 0, 0, 1, 1, 1}));
    // Corner 2 is the last of polygon 0 and wraps to that polygon's first corner, while corner 4
    // simply moves on to 5.
    EXPECT_EQ(nextCorner(2, a.starts, cornerPolygons(a.starts)), 0);
    EXPECT_EQ(nextCorner(4, a.starts, cornerPolygons(a.starts)), 5);
}

TEST(ManifoldCheck, FaultsAreReportedAsEdgesOrAsVertices)
{
    struct Case
    {
        const char* name;
        PolygonArrays mesh;
        QVector<int> edges;
        QVector<int> vertices;
    };
    // In the bow tie the two triangles meet at vertex 0 without a common edge, so no edge is at
    // fault. In the repeated corner case each edge has two opposite uses, which leaves vertex 0 as
    // the only fault.
    const Case cases[] = {
        {"twin", triangles({{0, 1, 2}, {2, 1, 3}}, 4), {}, {}},
        // Same direction twice: the edge is reported, its ends are not.
        {"flipped neighbour", triangles({{0, 1, 2}, {1, 2, 3}}, 4), {1}, {}},
        {"three on one edge", triangles({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, 5), {0}, {}},
        {"bow tie", triangles({{0, 1, 2}, {0, 3, 4}}, 5), {}, {0}},
        {"tetrahedron", tetrahedron(), {}, {}},
        {"open strip", MeshFixtures::quadGrid(4, 1), {}, {}},
        {"unused vertex", triangles({{0, 1, 2}}, 4), {}, {}},
        {"repeated corner", triangles({{0, 1, 0, 2}}, 3), {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Check result = check(c.mesh);
        EXPECT_EQ(result.edges, c.edges);
        EXPECT_EQ(result.vertices, c.vertices);
        EXPECT_EQ(result.manifold, c.edges.isEmpty() && c.vertices.isEmpty());
    }
}

TEST(ManifoldCheck, MatchesBruteForceOnRandomlyGluedPolygons)
{
    // One generator serves all the trials, so a later trial depends on the draws made by the
    // earlier ones.
    QRandomGenerator random(5);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        // A grid with random vertices merged creates every kind of fault.
        // Polygons that came to repeat a vertex are dropped, as the repair
        // does before it looks at edges and fans.
        PolygonArrays merged = MeshFixtures::quadGrid(5, 4);
        for (int merge = 0; merge < 3; ++merge) {
            // Both draws can give the same vertex, which makes that merge a no-op. Merged vertices
            // stay in the array unused, so the numbering does not change.
            const int from = int(random.bounded(merged.vertices.size()));
            const int to = int(random.bounded(merged.vertices.size()));
            for (int& v : merged.corners)
                if (v == from)
                    v = to;
        }
        const std::vector<bool> repeated = BruteForce::repeatedValuePolygons(merged.corners, merged.starts);
        PolygonArrays a;
        a.vertices = merged.vertices;
        for (int p = 0; p < merged.polygonCount(); ++p) {
            if (repeated[size_t(p)])
                continue;
            a.corners += merged.corners.mid(merged.starts[p], merged.sizes[p]);
            a.sizes.append(merged.sizes[p]);
            // Dropping polygons shifts the later corners, so starts is rebuilt from the new corner
            // count and not copied.
            a.starts.append(a.corners.size());
        }
        const BruteForce::Faults expected = BruteForce::manifoldFaults(a.corners, a.starts, a.vertices.size());
        const Check result = check(a);
        // Sets compare the content whatever the order. The sorted order is required of the vertex
        // list alone and is checked separately below.
        EXPECT_EQ(std::set<int>(result.edges.begin(), result.edges.end()), expected.edgeCorners);
        EXPECT_EQ(std::set<int>(result.vertices.begin(), result.vertices.end()), expected.vertices);
        EXPECT_TRUE(std::is_sorted(result.vertices.begin(), result.vertices.end()));
    }
}

TEST(ManifoldCheck, InconsistentArraysAreRefusedWithoutReading)
{
    PolygonArrays a = triangles({{0, 1, 2}, {2, 1, 3}}, 4);
    // Vertex 99 lies beyond the 4 vertices. The second mesh below instead has a last start of 7
    // with just 3 corners.
    a.corners[4] = 99;
    Check c = check(a);
    EXPECT_FALSE(c.manifold);
    EXPECT_TRUE(c.edges.isEmpty());
    a = triangles({{0, 1, 2}}, 3);
    a.starts.last() = 7;
    EXPECT_FALSE(check(a).manifold);
}
