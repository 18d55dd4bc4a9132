// Neighbour rows and breadth-first distances, checked against hand-written
// fixtures and a brute-force edge scan.
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <gtest/gtest.h>

#include <QSet>

#include <climits>

using namespace TopologicalSymmetry;

namespace {

QVector<int> neighboursOf(const VertexNeighbourTable& table, int v)
{
    QVector<int> out{99}; // must be replaced, not appended to
    table.neighbours(v, out);
    return out;
}

} // namespace

// Vertices count from 1, so four of them need five rows and row 0 stays empty. Edges are taken in
// polygon order and entered at both ends: 2-3 gives vertex 3 its neighbour 2 before 3-4 adds 4,
// hence {2, 4}.
TEST(VertexNeighbourTable, QuadRowsInDiscoveryOrder)
{
    const VertexNeighbourTable table({{1, 2, 3, 4}});
    EXPECT_EQ(table.rowCount(), 5);
    EXPECT_EQ(table.width(), 2);
    EXPECT_EQ(neighboursOf(table, 1), (QVector<int>{2, 4}));
    EXPECT_EQ(neighboursOf(table, 3), (QVector<int>{2, 4}));
    EXPECT_TRUE(neighboursOf(table, 0).isEmpty());
    // A vertex counts as its own neighbour here although its row does not list it; the diagonal
    // 1-3 is no edge and does not count.
    EXPECT_TRUE(table.areNeighbours(3, 3));
    EXPECT_TRUE(table.areNeighbours(1, 4));
    EXPECT_FALSE(table.areNeighbours(1, 3));
}

// The edges 1-2, 2-1, 1-3 and 3-1 give vertex 1 the entries 2, 2, 3, 3. The width counts these
// four slots, while the neighbour list drops the repeats.
TEST(VertexNeighbourTable, RepeatedCornerCountsTwiceForTheWidthButNeighboursOnce)
{
    const VertexNeighbourTable table({{1, 2, 1, 3}});
    EXPECT_EQ(table.width(), 4);
    EXPECT_EQ(neighboursOf(table, 1), (QVector<int>{2, 3}));
    // A one-corner polygon makes its vertex its own neighbour.
    const VertexNeighbourTable single(QVector<QVector<int>>{{2}});
    EXPECT_EQ(neighboursOf(single, 2), (QVector<int>{2}));
}

TEST(VertexNeighbourTable, RowsMatchBruteForceEdgesOnAnIrregularMesh)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(6, 5, 4), 2);
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::oneBased(mesh);
    const VertexNeighbourTable table(polygons);
    QVector<QSet<int>> expected(mesh.vertices.size() + 1);
    for (const QVector<int>& p : polygons)
        for (int j = 0; j < p.size(); ++j) {
            // The modulo closes the polygon by joining the last corner to the first. Each edge is
            // entered in both directions.
            expected[p[j]].insert(p[(j + 1) % p.size()]);
            expected[p[(j + 1) % p.size()]].insert(p[j]);
        }
    ASSERT_EQ(table.rowCount(), expected.size());
    for (int v = 1; v < expected.size(); ++v) {
        const QVector<int> row = neighboursOf(table, v);
        // Equal size together with the membership check below makes row and set agree in both
        // directions: no neighbour missing and none invented.
        EXPECT_EQ(row.size(), expected[v].size()) << v;
        for (int n : row)
            EXPECT_TRUE(expected[v].contains(n)) << v << " " << n;
    }
    // Compact rows: memory follows the corner count, not rows x width.
    EXPECT_LE(table.memoryBytes(),
              qint64(sizeof(int)) * (2 * mesh.polygonVertexIndices.size() + 3 * table.rowCount() + 8));
}

TEST(VertexNeighbourTable, NumbersOutsideTheTableAnswerEmptyOrFalse)
{
    const VertexNeighbourTable table({{1, 2, 3, 4}});
    // Rows run from 0 to 4, so 5 is the first number past the end. The two extremes would overflow
    // in a check that adds to or subtracts from the number first.
    for (int v : {-5, -1, 5, 7, INT_MAX, INT_MIN}) {
        EXPECT_TRUE(neighboursOf(table, v).isEmpty()) << v;
        // Being one's own neighbour holds only for numbers inside the table.
        EXPECT_FALSE(table.areNeighbours(v, v)) << v;
        EXPECT_FALSE(table.areNeighbours(v, 1)) << v;
        EXPECT_EQ(table.neighbourCount(v), 0);
        EXPECT_EQ(table.row(v), nullptr);
        // An unknown source still gives one distance per row, all unreachable, so callers can
        // index the result as usual.
        const QVector<int> d = breadthFirstDistances(table, v);
        EXPECT_EQ(d.size(), 5);
        EXPECT_EQ(d.count(unreachableDistance), 5);
    }
    EXPECT_FALSE(table.areNeighbours(1, -3));
}

TEST(VertexNeighbourTable, EmptyInputGivesOneEmptyRow)
{
    // Having no polygons and having polygons without corners must come to the same thing: row 0
    // alone.
    for (const QVector<QVector<int>>& polygons : {QVector<QVector<int>>{}, QVector<QVector<int>>{{}, {}}}) {
        const VertexNeighbourTable table(polygons);
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_EQ(table.width(), 0);
        EXPECT_TRUE(neighboursOf(table, 0).isEmpty());
    }
}

TEST(BreadthFirstDistances, QuadAndGridDistances)
{
    const VertexNeighbourTable quad({{1, 2, 3, 4}});
    // Entry 0 belongs to no vertex and stays unreachable. Vertex 3 is two edges away by either
    // side.
    EXPECT_EQ(breadthFirstDistances(quad, 1), (QVector<int>{INT_MAX, 0, 1, 2, 1}));

    // On a quad grid the edge distance is the Manhattan distance.
    const int columns = 4, rows = 3, w = columns + 1;
    const VertexNeighbourTable grid(SymmetryTestMeshes::quadGrid(columns, rows));
    // Vertex r * w + c + 1 sits at row r, column c: with w = 5, row 1 and column 1 give 7. Vertex
    // 20, at row 3 and column 4, is then 2 + 3 = 5 edges away.
    const QVector<int> d = breadthFirstDistances(grid, 7); // row 1, column 1
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            EXPECT_EQ(d[r * w + c + 1], std::abs(r - 1) + std::abs(c - 1));
}

TEST(BreadthFirstDistances, SeparatePiecesAreUnreachable)
{
    const VertexNeighbourTable table({{1, 2, 3}, {4, 5, 6}});
    const QVector<int> d = breadthFirstDistances(table, 2);
    EXPECT_EQ(d, (QVector<int>{INT_MAX, 1, 0, 1, INT_MAX, INT_MAX, INT_MAX}));
}

TEST(TracePathBack, FollowsTheFirstNearerNeighbour)
{
    const VertexNeighbourTable grid(SymmetryTestMeshes::quadGrid(3, 2));
    const QVector<int> d = breadthFirstDistances(grid, 1);
    QVector<int> path;
    // The 3 by 2 grid has 4 by 3 vertices, so 12 is the corner opposite 1: five edges away, hence
    // six vertices on the path, listed from the source to the target.
    tracePathBack(grid, d, 1, 12, path);
    ASSERT_EQ(path.size(), 6);
    EXPECT_EQ(path.first(), 1);
    EXPECT_EQ(path.last(), 12);
    for (int i = 1; i < path.size(); ++i)
        EXPECT_TRUE(grid.areNeighbours(path[i - 1], path[i]));

    const VertexNeighbourTable pieces({{1, 2, 3}, {4, 5, 6}});
    // The path still holds the six vertices from above, so a failed trace must clear it. Vertex 5
    // lies in the other piece, and 40 is not in the table at all.
    tracePathBack(pieces, breadthFirstDistances(pieces, 1), 1, 5, path);
    EXPECT_TRUE(path.isEmpty());
    tracePathBack(pieces, breadthFirstDistances(pieces, 1), 1, 40, path);
    EXPECT_TRUE(path.isEmpty());
    // Distances of another source cannot lead back to this one.
    tracePathBack(grid, d, 6, 12, path);
    EXPECT_TRUE(path.isEmpty());
}

TEST(VertexNeighbourTable, PoleOfHighValenceDoesNotWidenEveryRow)
{
    // A cap fan of 3000 triangles around vertex 1 next to a strip of 3000
    // quads: the widest row has 6000 slots, but the others stay small.
    QVector<QVector<int>> polygons;
    const int segments = 3000;
    for (int s = 0; s < segments; ++s)
        polygons.append({1, 2 + s, 2 + (s + 1) % segments});
    const int first = segments + 2;
    for (int s = 0; s < segments; ++s)
        polygons.append({first + 2 * s, first + 2 * s + 2, first + 2 * s + 3, first + 2 * s + 1});
    const VertexNeighbourTable table(polygons);
    // Vertex 1 gets two entries from each triangle, 6000 in all, but each rim vertex turns up
    // twice, which leaves 3000 distinct neighbours.
    EXPECT_EQ(table.width(), 2 * segments);
    EXPECT_EQ(table.neighbourCount(1), segments);
    const qint64 corners = 3 * segments + 4 * segments;
    EXPECT_LE(table.memoryBytes(), qint64(sizeof(int)) * (2 * corners + 3 * table.rowCount() + 8));
    // With 9004 rows, a fixed width of 6000 would take about 54 million slots, against 42000
    // entries for the 21000 corners.
    EXPECT_GT(qint64(table.rowCount()) * table.width(), 100 * (2 * corners)); // what fixed-width rows would hold
}
