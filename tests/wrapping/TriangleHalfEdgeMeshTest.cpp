/*
 * Builds half-edge meshes from small hand-written or generated triangle lists and checks their
 * links, counts and walks. The inputs go through GraphTestMeshes::halfEdgeMesh, which can report
 * through a flag whether the surface was manifold, or straight to the mesh's constructors. Sound
 * meshes are compared with their input: twins, boundary, vertex rings, edges and the way back to
 * polygon lists. Non-manifold ones must still give walks that end, and broken polygon lists a mesh
 * without half-edges. The checks rely on face half-edges being numbered like the input corners,
 * with the boundary ones (face -1) after them.
 */
#include "wrapping/TriangleHalfEdgeMesh.h"

#include "GraphTestMeshes.h"

#include <gtest/gtest.h>

#include <set>

using DeformationGraphRoutine::HalfEdge;
using DeformationGraphRoutine::TriangleHalfEdgeMesh;
using DeformationGraphRoutine::VertexRingIterator;
using GraphTestMeshes::TriangleList;

namespace {

// Lays the vertices out in rows of three, so that no two coincide and every edge has a length:
// vertex 4 lands at (1, 1, 0). The indices are taken as they are, so a case can pass non-manifold
// faces or leave vertices unused.
TriangleList triangles(const QVector<int>& indices, int vertexCount)
{
    TriangleList mesh;
    for (int v = 0; v < vertexCount; ++v)
        mesh.positions.append(QVector3D(float(v % 3), float(v / 3), float(v % 2)));
    mesh.triangles = indices;
    return mesh;
}

// The ring hands out half-edges that leave the vertex, so their targets are its neighbours in
// walking order. A vertex without half-edges gives an empty list.
QVector<int> ringTargets(const TriangleHalfEdgeMesh& mesh, int vertex)
{
    QVector<int> targets;
    VertexRingIterator ring(vertex, mesh);
    while (ring.hasNext())
        targets.append(mesh.halfEdge(ring.next()).target);
    return targets;
}

// A half-edge stores only where it ends; its twin runs the other way and so ends where this one
// starts.
int sourceOf(const TriangleHalfEdgeMesh& mesh, int h)
{
    return mesh.halfEdge(mesh.halfEdge(h).twin).target;
}

} // namespace

TEST(TriangleHalfEdgeMeshTest, SingleTriangleHasABoundaryLoopAgainstTheFace)
{
    // Starts as the opposite of the expected answer, so the check passes only if the builder
    // writes the flag.
    bool manifold = false;
    const TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(triangles({0, 1, 2}, 3), &manifold);
    EXPECT_TRUE(manifold);
    // Three half-edges in the face and three twins along the boundary.
    ASSERT_EQ(mesh.halfEdges().size(), 6);
    EXPECT_EQ(mesh.faceHalfEdges(), QVector<int>{2});
    EXPECT_EQ(mesh.halfEdge(2).target, 0); // last corner back to the first
    // Half-edge 0 runs from corner 0 to vertex 1 in face 0 and is followed by half-edge 1. Its
    // twin's index is read back from the mesh, so the order of the boundary half-edges is left
    // open here.
    EXPECT_EQ(mesh.halfEdge(0), (HalfEdge{1, 0, 1, 2, mesh.halfEdge(0).twin}));
    for (int v = 0; v < 3; ++v) {
        const int h = mesh.vertexHalfEdge(v);
        // A vertex on the boundary keeps its outgoing boundary half-edge, which gives the loop
        // below its starting point.
        EXPECT_EQ(mesh.halfEdge(h).face, -1);
        EXPECT_EQ(sourceOf(mesh, h), v);
    }
    // Boundary loop from 0: 0 -> 2 -> 1 -> 0.
    int h = mesh.vertexHalfEdge(0);
    QVector<int> loop;
    for (int i = 0; i < 3; ++i) {
        loop.append(mesh.halfEdge(h).target);
        h = mesh.halfEdge(h).next;
    }
    EXPECT_EQ(loop, (QVector<int>{2, 1, 0}));
    EXPECT_EQ(mesh.bytesUsed(), 6 * 20 + 1 * 4 + 3 * 12 + 3 * 4 + 3 * 4);
}

TEST(TriangleHalfEdgeMeshTest, TwinsPairEveryEdgeBothWays)
{
    struct Case
    {
        const char* name;
        TriangleList mesh;
        int halfEdges;
        int boundary;
    };
    // The expected count is three half-edges per triangle plus one for each open edge. Two
    // triangles sharing an edge give 6 + 4 = 10; the 3 by 2 grid has 12 triangles and a perimeter
    // of 10 edges, so 36 + 10. Closed surfaces add none.
    const Case cases[] = {
        {"two triangles", triangles({0, 1, 2, 0, 2, 3}, 4), 10, 4},
        {"tetrahedron", triangles({0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3}, 4), 12, 0},
        {"grid", GraphTestMeshes::grid(3, 2, 1.0f), 36 + 10, 10},
        {"sphere", GraphTestMeshes::icosphere(1, 1.0f), 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool manifold = false;
        const TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(c.mesh, &manifold);
        EXPECT_TRUE(manifold);
        EXPECT_FALSE(mesh.hasNonManifoldVertex());
        ASSERT_EQ(mesh.halfEdges().size(), c.halfEdges);
        int boundary = 0;
        for (int h = 0; h < mesh.halfEdges().size(); ++h) {
            const HalfEdge& e = mesh.halfEdge(h);
            EXPECT_EQ(mesh.halfEdge(e.twin).twin, h);
            // A face half-edge leaves the vertex of its own input corner.
            if (h < c.mesh.triangles.size()) {
                EXPECT_EQ(mesh.halfEdge(e.twin).target, c.mesh.triangles[h]);
            }
            EXPECT_FLOAT_EQ(mesh.edgeLength(h), mesh.edgeLength(e.twin));
            boundary += e.face == -1;
        }
        EXPECT_EQ(boundary, c.boundary);
        // The walk around every used vertex meets each of its faces once.
        QVector<int> facesOfVertex(mesh.vertexCount(), 0);
        for (int i = 0; i < c.mesh.triangles.size(); ++i)
            ++facesOfVertex[c.mesh.triangles[i]];
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            std::set<int> faces;
            VertexRingIterator ring(v, mesh);
            while (ring.hasNext()) {
                // The half-edge leaves v, and the face is read from its twin, which arrives at v.
                // At an open vertex one arriving half-edge lies on the boundary and is skipped:
                // vertex 0 of the two triangles has three edges but two faces.
                const int face = mesh.halfEdge(mesh.halfEdge(ring.next()).twin).face;
                if (face != -1) {
                    EXPECT_TRUE(faces.insert(face).second);
                }
            }
            EXPECT_EQ(int(faces.size()), facesOfVertex[v]);
        }
        EXPECT_EQ(mesh.connectedComponentCount(), 1);
    }
}

TEST(TriangleHalfEdgeMeshTest, ConvertsBackToTheInputPolygons)
{
    const TriangleList input = GraphTestMeshes::grid(2, 2, 1.0f);
    const TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(input);
    QVector<int> indices, sizes, starts;
    mesh.toPolygons(&indices, &sizes, &starts);
    EXPECT_EQ(indices, input.triangles);
    // The 2 by 2 grid has 8 triangles, hence 24 corners. The starts hold one entry more than there
    // are faces, the last being the total.
    EXPECT_EQ(sizes, QVector<int>(8, 3));
    EXPECT_EQ(starts.size(), 9);
    EXPECT_EQ(starts.last(), 24);
    EXPECT_EQ(mesh.faceCornerCount(), 24);

    QVector<int> edgeOf;
    const QVector<int> edges = mesh.edges(&edgeOf);
    EXPECT_EQ(edges.size(), 16); // 9 vertices, 8 faces, Euler: E = V + F - 1
    // Both directions of an edge must map to the same entry of the edge list.
    for (int h = 0; h < edgeOf.size(); ++h)
        EXPECT_EQ(edgeOf[h], edgeOf[mesh.halfEdge(h).twin]);
    // 12 unit edges and 4 diagonals: the upper median is 1.
    EXPECT_FLOAT_EQ(mesh.medianEdgeLength(), 1.0f);

    // The stored arrays alone must be enough to rebuild an equal mesh, without going through the
    // polygon lists again.
    const TriangleHalfEdgeMesh copy(mesh.positions(), mesh.vertexHalfEdges(), mesh.halfEdges(), mesh.faceHalfEdges());
    EXPECT_EQ(copy, mesh);
}

TEST(TriangleHalfEdgeMeshTest, UnusedVertexHasNoRingAndIsItsOwnComponent)
{
    bool manifold = false;
    const TriangleHalfEdgeMesh mesh = GraphTestMeshes::halfEdgeMesh(triangles({0, 1, 2}, 4), &manifold);
    EXPECT_TRUE(manifold);
    EXPECT_EQ(mesh.vertexHalfEdge(3), -1);
    EXPECT_TRUE(ringTargets(mesh, 3).isEmpty());
    EXPECT_EQ(mesh.connectedComponentCount(), 2);
}

// With more than two faces on an edge, or separate fans at a vertex, next and twin links need not
// form one closed ring, so the iterator has to stop by itself.
TEST(TriangleHalfEdgeMeshTest, NonManifoldInputIsReportedAndEveryWalkEnds)
{
    struct Case
    {
        const char* name;
        QVector<int> triangles;
        int vertexCount;
    };
    // In the bow tie two faces share only vertex 0. In "same direction twice" both faces run 0 to
    // 1, so neither can be the other's opposite.
    const Case cases[] = {
        {"bow tie", {0, 1, 2, 0, 3, 4}, 5},
        {"three faces on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}, 5},
        {"three faces on one edge, then a clean edge", {0, 1, 2, 1, 0, 3, 1, 0, 4, 2, 1, 5}, 6},
        {"same direction twice", {0, 1, 2, 0, 1, 3}, 4},
        {"four faces on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 5}, 6},
        {"fan with a doubled face", {0, 1, 2, 0, 2, 3, 0, 3, 1, 0, 1, 2}, 4},
        // The walk around vertex 0 enters a cycle that misses its first half-edge.
        {"doubled face against its reverse", {1, 3, 0, 0, 3, 1, 0, 3, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool manifold = true;
        const TriangleHalfEdgeMesh mesh =
            GraphTestMeshes::halfEdgeMesh(triangles(c.triangles, c.vertexCount), &manifold);
        EXPECT_FALSE(manifold);
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            int steps = 0;
            VertexRingIterator ring(v, mesh);
            while (ring.hasNext()) {
                const int h = ring.next();
                // No walk may take more steps than there are half-edges. The fatal assertion
                // leaves the test at that point, where a plain expectation would let an endless
                // walk go on.
                ASSERT_LE(++steps, mesh.halfEdges().size());
                EXPECT_EQ(sourceOf(mesh, h), v);
            }
        }
        EXPECT_GE(mesh.connectedComponentCount(), 1);
    }
}

TEST(TriangleHalfEdgeMeshTest, BrokenPolygonListsAreNotBuilt)
{
    // Only the number of positions matters here: valid indices are 0 to 2.
    const QVector<QVector3D> positions(3);
    struct Case
    {
        const char* name;
        QVector<int> indices, sizes, starts;
    };
    // Each case breaks one rule. For two triangles the starts would be 0, 3, 6, so 0, 2, 6
    // disagrees with the sizes; in "corners missing" the sizes ask for six corners and three are
    // given.
    const Case cases[] = {
        {"index beyond the positions", {0, 1, 3}, {3}, {0, 3}},
        {"negative index", {0, -1, 2}, {3}, {0, 3}},
        {"two-corner face", {0, 1}, {2}, {0, 2}},
        {"starts not running sums", {0, 1, 2, 0, 2, 1}, {3, 3}, {0, 2, 6}},
        {"corners missing", {0, 1, 2}, {3, 3}, {0, 3, 6}},
        {"starts missing", {0, 1, 2}, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TriangleHalfEdgeMesh::polygonInputError(3, c.indices, c.sizes, c.starts).isEmpty());
        bool manifold = true;
        // The constructor refuses the same input by itself: it keeps the positions but makes no
        // half-edges and clears the flag.
        const TriangleHalfEdgeMesh mesh(positions, c.indices, c.sizes, c.starts, &manifold);
        EXPECT_FALSE(manifold);
        EXPECT_EQ(mesh.vertexCount(), 3);
        EXPECT_TRUE(mesh.halfEdges().isEmpty());
    }
    // A well-formed list gives no error text, which shows that the check does not simply reject
    // everything.
    EXPECT_TRUE(TriangleHalfEdgeMesh::polygonInputError(3, {0, 1, 2}, {3}, {0, 3}).isEmpty());
}
