// Candidate paths of the symmetry search: exact orders on hand-written
// fixtures, and on a larger mesh every yielded path checked against
// breadth-first distances computed here by brute force.
#include "spatial/CandidatePathEnumerator.h"
#include "spatial/ParentPathEnumerator.h"
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>

using namespace TopologicalSymmetry;

namespace {

// Collects paths in the order they are yielded. The default limit is large enough to mean "until
// next() fails". The same path vector is handed to next() each time, and append keeps a copy of
// it.
QVector<QVector<int>> allPaths(const VertexNeighbourTable& table, int root, int depthLimit, int limit = 1 << 30)
{
    CandidatePathEnumerator candidates(&table, root, depthLimit);
    QVector<QVector<int>> out;
    QVector<int> path;
    while (out.size() < limit && candidates.next(path))
        out.append(path);
    // Stopping below the limit means that next() has failed once. It must go on failing instead of
    // starting over. At the limit nothing can be said, since more paths may follow.
    if (out.size() < limit) {
        EXPECT_FALSE(candidates.next(path));
        EXPECT_FALSE(candidates.next(path));
    }
    return out;
}

// Edge distances by a plain breadth-first search over the polygons' edges.
QVector<int> bruteDistances(const QVector<QVector<int>>& polygons, int vertexCount, int source)
{
    // Vertices are numbered from 1, so slot 0 stays unused.
    QVector<QVector<int>> adjacent(vertexCount + 1);
    for (const QVector<int>& p : polygons)
        for (int j = 0; j < p.size(); ++j) {
            // The modulo closes the polygon from its last corner to its first. An edge shared by
            // two polygons is entered twice, which does no harm because the search visits a vertex
            // once.
            adjacent[p[j]].append(p[(j + 1) % p.size()]);
            adjacent[p[(j + 1) % p.size()]].append(p[j]);
        }
    // INT_MAX marks a vertex not reached yet, and it stays there for vertices cut off from the
    // source.
    QVector<int> d(vertexCount + 1, INT_MAX);
    std::deque<int> queue{source};
    d[source] = 0;
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        for (int n : adjacent[v])
            if (d[n] == INT_MAX) {
                d[n] = d[v] + 1;
                queue.push_back(n);
            }
    }
    return d;
}

} // namespace

TEST(CandidatePathEnumerator, OrdersOfSmallFixtures)
{
    // A path holds the root, the first step from it, then a parent and its target. From root 2,
    // vertex 4 is two edges away through 3 or 1, giving {2, 3, 3, 4} and {2, 1, 1, 4}. For a
    // direct neighbour the parent is the root itself.
    const VertexNeighbourTable triangles({{1, 2, 3}, {1, 3, 4}});
    EXPECT_EQ(allPaths(triangles, 2, 3),
              (QVector<QVector<int>>{{2, 1, 2, 1}, {2, 3, 2, 3}, {2, 3, 3, 4}, {2, 1, 1, 4}}));
    EXPECT_EQ(allPaths(triangles, 1, 0), (QVector<QVector<int>>{{1, 2, 1, 2}, {1, 3, 1, 3}, {1, 4, 1, 4}}));

    const VertexNeighbourTable quad({{1, 2, 3, 4}});
    // Limit 0 means no limit, so the opposite corner 3 is reached through 2 and through 4. Limits
    // 1 and 2 both stop at the direct neighbours; the fixture above shows that targets at distance
    // 2 come with limit 3.
    EXPECT_EQ(allPaths(quad, 1, 0), (QVector<QVector<int>>{{1, 2, 1, 2}, {1, 4, 1, 4}, {1, 2, 2, 3}, {1, 4, 4, 3}}));
    for (int limit : {1, 2})
        EXPECT_EQ(allPaths(quad, 1, limit), (QVector<QVector<int>>{{1, 2, 1, 2}, {1, 4, 1, 4}}));
}

TEST(CandidatePathEnumerator, GridTargetsKeepThePathStartOfTheirLastParent)
{
    // Each row has four vertices, so 1 touches 2 and 5. Target 7 has the parents 3 and 6. Vertex 6
    // was itself reached first through 2 and then through 5, and the later one stays as its path
    // start: {1, 5, 6, 7}.
    const VertexNeighbourTable grid(SymmetryTestMeshes::quadGrid(3, 2));
    const QVector<QVector<int>> first8 = allPaths(grid, 1, 0, 8);
    EXPECT_EQ(first8, (QVector<QVector<int>>{{1, 2, 1, 2},
                                             {1, 5, 1, 5},
                                             {1, 2, 2, 6},
                                             {1, 5, 5, 6},
                                             {1, 2, 2, 3},
                                             {1, 5, 5, 9},
                                             {1, 2, 3, 7},
                                             {1, 5, 6, 7}}));
}

TEST(CandidatePathEnumerator, DepthLimitSetLaterAndRootsWithoutCandidates)
{
    const VertexNeighbourTable quad({{1, 2, 3, 4}});
    CandidatePathEnumerator candidates(&quad, 1, 0);
    // Set before the first next(), the new limit replaces the 0 of the constructor: two paths come
    // out, not four.
    candidates.setDepthLimit(2);
    QVector<int> path;
    int count = 0;
    while (candidates.next(path))
        ++count;
    EXPECT_EQ(count, 2);

    // Polygon {5} raises the highest vertex number to 5. Vertex 4 is therefore in range but has no
    // neighbours, while 6 is the first number past the end.
    const VertexNeighbourTable withLoneVertex({{1, 2, 3}, {}, {5}});
    EXPECT_TRUE(allPaths(withLoneVertex, 4, 0).isEmpty()); // in no polygon
    for (int root : {-3, 0, 6, INT_MAX})
        EXPECT_TRUE(allPaths(withLoneVertex, root, 0).isEmpty()) << root;
}

TEST(CandidatePathEnumerator, EveryPathIsAShortestPathEdgePairNearestTargetsFirst)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(5, 4, 8), 3);
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::oneBased(mesh);
    const VertexNeighbourTable table(polygons);
    const int root = 4;
    const QVector<int> d = bruteDistances(polygons, mesh.vertices.size(), root);
    const QVector<QVector<int>> paths = allPaths(table, root, 0);

    // Counts how often each vertex appears as a target, to be compared below with its number of
    // parents.
    QVector<int> parentsSeen(table.rowCount(), 0);
    int lastDistance = 0;
    for (const QVector<int>& p : paths) {
        ASSERT_EQ(p.size(), 4);
        EXPECT_EQ(p[0], root);
        EXPECT_EQ(d[p[1]], 1);
        EXPECT_TRUE(table.areNeighbours(p[2], p[3]));
        // The parent must lie exactly one edge nearer to the root than the target.
        EXPECT_EQ(d[p[2]] + 1, d[p[3]]);
        EXPECT_GE(d[p[3]], lastDistance); // nearest targets first
        lastDistance = d[p[3]];
        ++parentsSeen[p[3]];
    }
    // One candidate per (target, parent) pair, every reachable vertex a target.
    for (int v = 1; v < table.rowCount(); ++v) {
        // Neighbours differ by at most one in distance, so a nearer neighbour is exactly a parent.
        // Vertices that cannot be reached have equal INT_MAX distances all round and so expect no
        // path.
        int parents = 0;
        QVector<int> row;
        table.neighbours(v, row);
        for (int n : row)
            parents += d[n] < d[v];
        EXPECT_EQ(parentsSeen[v], v == root ? 0 : parents) << v;
    }
}

TEST(ParentPathEnumerator, IdleUntilResetAndSilentForTheRootOrOutsiders)
{
    const VertexNeighbourTable quad({{1, 2, 3, 4}});
    // The second argument is the root; reset() chooses the target and must come before next(). The
    // root has no parent, and 9 and -2 are not in the table, so none of these yields a path.
    ParentPathEnumerator parents(&quad, 1);
    QVector<int> path;
    EXPECT_FALSE(parents.next(path));
    parents.reset(1);
    EXPECT_FALSE(parents.next(path));
    parents.reset(9);
    EXPECT_FALSE(parents.next(path));
    parents.reset(-2);
    EXPECT_FALSE(parents.next(path));
    // Vertex 2 touches the root, which is its one parent, so a single path comes out.
    parents.reset(2);
    ASSERT_TRUE(parents.next(path));
    EXPECT_EQ(path, (QVector<int>{1, 2, 1, 2}));
    EXPECT_FALSE(parents.next(path));
    EXPECT_FALSE(parents.next(path));

    ParentPathEnumerator outside(&quad, 17);
    outside.reset(2);
    EXPECT_FALSE(outside.next(path));
}
