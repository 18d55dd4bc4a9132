// Half-edge connectivity and 1-based polygon lists, checked on hand-written
// fixtures and against a brute-force edge set.
#include "spatial/HalfEdgeTopology.h"
#include "mesh/GeomStack.h"
#include "spatial/SymmetryPolygonList.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <climits>

using namespace TopologicalSymmetry;

namespace {

// Every half-edge of the lookup as (from, to), by brute force over its loops.
QSet<QPair<int, int>> loopHalfEdges(const HalfEdgeTopology& topology)
{
    // The pairs come from the face loops and not from halfEdge(), so the set can serve as an
    // independent check of the lookup. A pair held by two faces is counted once.
    QSet<QPair<int, int>> edges;
    for (int f = 0; f < topology.faceCount(); ++f)
        for (const HalfEdge* h : topology.face(f)->halfEdges)
            edges.insert({h->from, h->to});
    return edges;
}

} // namespace

TEST(SymmetryPolygonList, OffsetsBecomeOneBasedEntriesWithEmptyPolygonsKept)
{
    // Each pair of neighbouring offsets bounds one polygon, so four offsets give three. The equal
    // pair 3, 3 yields the empty one, which keeps later polygon numbers in step with the input.
    EXPECT_EQ(oneBasedPolygons({0, 3, 3, 6}, {0, 1, 2, 3, 4, 5}), (QVector<QVector<int>>{{1, 2, 3}, {}, {4, 5, 6}}));
    // A lone offset bounds nothing, because this format needs a closing offset after the last
    // polygon.
    EXPECT_TRUE(oneBasedPolygons({0}, {}).isEmpty());
    EXPECT_TRUE(oneBasedPolygons({}, {}).isEmpty());

    GeometryStack2::GeomStack mesh;
    mesh.polygonStarts = {0, 4};
    mesh.polygonVertexIndices = {3, 2, 1, 0};
    EXPECT_EQ(oneBasedPolygons(mesh), (QVector<QVector<int>>{{4, 3, 2, 1}}));
}

TEST(SymmetryPolygonList, DamagedArraysAreReadOnlyInsideTheirBounds)
{
    // The second polygon runs past the corner array, the third starts before it.
    const QVector<QVector<int>> polygons = oneBasedPolygons({0, 3, 9, -2}, {0, 1, 2, 3});
    // The second polygon would span corners 3 to 9 of only four. It becomes empty as a whole and
    // is not cut down to {4}, and the polygon count stays at three.
    EXPECT_EQ(polygons, (QVector<QVector<int>>{{1, 2, 3}, {}, {}}));
    // A negative index names no vertex and is flagged by 0.
    EXPECT_EQ(oneBasedPolygons({0, 3}, {0, -5, INT_MAX}), (QVector<QVector<int>>{{1, 0, 0}}));
    // Since real numbers start at 1, a 0 is enough to reject a list. An empty polygon contains no
    // bad number and passes.
    EXPECT_FALSE(hasOnlyVertexNumbers({{1, 0, 2}}));
    EXPECT_TRUE(hasOnlyVertexNumbers({{1, 2}, {}}));

    struct Case
    {
        QVector<int> starts;
        QVector<int> indices;
        bool valid;
    };
    // The first case ends exactly at the six corners and is the largest valid end; 7 is one too
    // many. A single 0 with no corners is a valid mesh of no polygons.
    const Case cases[] = {
        {{0, 3, 6}, {0, 1, 2, 2, 1, 3}, true},
        {{0}, {}, true},
        {{0, 3, 7}, {0, 1, 2, 2, 1, 3}, false}, // past the corner array
        {{0, 4, 3}, {0, 1, 2, 2, 1, 3}, false}, // decreasing
        {{-1, 3}, {0, 1, 2}, false},
        {{0, 3}, {0, -1, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(polygonArraysAreValid(c.starts, c.indices), c.valid) << c.starts.size();
}

TEST(SymmetryPolygonList, DebugTextShowsOneBracketedLinePerPolygon)
{
    EXPECT_EQ(polygonListText({{1, 2, 3}, {}, {4}}), QStringLiteral("[1 2 3]\n[\n[4]\n"));
}

TEST(HalfEdgeTopology, QuadInOwnAndReversedOrientation)
{
    const HalfEdgeTopology own({{1, 2, 3, 4}}, true);
    // The count is the highest vertex number plus one, because slot 0 stays unused. It can
    // therefore serve directly as a size for tables indexed by vertex number.
    EXPECT_EQ(own.vertexCount(), 5);
    EXPECT_EQ(own.faceCount(), 1);
    EXPECT_EQ(loopHalfEdges(own), (QSet<QPair<int, int>>{{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
    for (const HalfEdge* h : own.face(0)->halfEdges) {
        // A single face has no half-edge running the other way, so each one is a border and its
        // twin is null.
        EXPECT_EQ(h->twin, nullptr);
        EXPECT_EQ(h->next->from, h->to);
        EXPECT_EQ(h->prev->to, h->from);
        EXPECT_EQ(h->face, 0);
        EXPECT_EQ(own.halfEdge(h->from, h->to), h);
    }
    EXPECT_EQ(own.face(0)->halfEdges.first()->from, 1);

    const HalfEdgeTopology reversed({{1, 2, 3, 4}}, false);
    EXPECT_EQ(loopHalfEdges(reversed), (QSet<QPair<int, int>>{{4, 3}, {3, 2}, {2, 1}, {1, 4}}));
    // Reversal reads the corners from the back, so the loop starts at the last corner, 4, and not
    // at 1.
    EXPECT_EQ(reversed.face(0)->halfEdges.first()->from, 4);
    EXPECT_FALSE(reversed.hasHalfEdge(1, 2));
    EXPECT_TRUE(reversed.hasHalfEdge(2, 1));
}

TEST(HalfEdgeTopology, SharedEdgeHalvesAreEachOthersTwins)
{
    const HalfEdgeTopology topology({{1, 2, 3}, {1, 3, 4}}, true);
    // The loops are 1 -> 2 -> 3 -> 1 and 1 -> 3 -> 4 -> 1, so the shared edge runs 3 -> 1 in face
    // 0 and 1 -> 3 in face 1.
    const HalfEdge* a = topology.halfEdge(3, 1);
    const HalfEdge* b = topology.halfEdge(1, 3);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->twin, b);
    EXPECT_EQ(b->twin, a);
    int withTwin = 0;
    for (int f = 0; f < 2; ++f)
        for (const HalfEdge* h : topology.face(f)->halfEdges)
            withTwin += h->twin != nullptr;
    // Of the six half-edges only the two on the shared edge are paired.
    EXPECT_EQ(withTwin, 2);
    QList<int> targets = topology.outgoingTargets(1);
    // Sorting keeps the check independent of the order in which the targets are returned.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (QList<int>{2, 3}));
}

TEST(HalfEdgeTopology, TwinsAgreeWithBruteForceOnAShuffledMesh)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(5, 4, 3), 9);
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::oneBased(mesh);
    for (bool keep : {true, false}) {
        const HalfEdgeTopology topology(polygons, keep);
        const QSet<QPair<int, int>> edges = loopHalfEdges(topology);
        EXPECT_EQ(topology.vertexCount(), mesh.vertices.size() + 1);
        for (const auto& e : edges) {
            const HalfEdge* h = topology.halfEdge(e.first, e.second);
            ASSERT_NE(h, nullptr);
            // A twin must exist exactly when some face holds the reversed pair, so both missing
            // and invented twins are caught.
            EXPECT_EQ(h->twin != nullptr, edges.contains({e.second, e.first}));
            if (h->twin) {
                EXPECT_EQ(h->twin->twin, h);
            }
        }
    }
}

TEST(HalfEdgeTopology, QueriesOutsideTheTableAnswerNone)
{
    const HalfEdgeTopology topology({{1, 2, 3}}, true);
    // For a triangle the table has four slots: 0 lies inside it but names no vertex, and 4 is the
    // first number past its end. The extremes would index far outside without a range check.
    for (int v : {-7, -1, 0, 4, 1000, INT_MAX}) {
        EXPECT_EQ(topology.halfEdge(v, 1), nullptr);
        EXPECT_FALSE(topology.hasHalfEdge(1, v));
        EXPECT_TRUE(topology.outgoingTargets(v).isEmpty());
    }
    EXPECT_EQ(topology.face(-1), nullptr);
    EXPECT_EQ(topology.face(1), nullptr);
}

TEST(HalfEdgeTopology, DegenerateInputKeepsTheInvariants)
{
    // No polygons at all.
    const HalfEdgeTopology empty(QVector<QVector<int>>{}, true);
    // With no vertex the highest number counts as 0, which leaves just the unused slot.
    EXPECT_EQ(empty.vertexCount(), 1);
    EXPECT_EQ(empty.faceCount(), 0);

    // An empty polygon still gets its face; a one-corner polygon loops on
    // itself; a polygon naming no vertex gets a face without half-edges.
    const HalfEdgeTopology odd({{}, {5}, {1, 0, 2}}, true);
    EXPECT_EQ(odd.faceCount(), 3);
    EXPECT_TRUE(odd.face(0)->halfEdges.isEmpty());
    const HalfEdge* loop = odd.halfEdge(5, 5);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->next, loop);
    EXPECT_EQ(loop->prev, loop);
    // The reverse of 5 -> 5 is the same pair, so the half-edge finds itself. Code that follows
    // twins must not assume that it reaches a different half-edge.
    EXPECT_EQ(loop->twin, loop);
    // One 0 discards the whole loop, so even 2 -> 1, whose two ends are real vertices, is not
    // created.
    EXPECT_TRUE(odd.face(2)->halfEdges.isEmpty());
    // The highest number used is 5, and the unused numbers below it still take up slots.
    EXPECT_EQ(odd.vertexCount(), 6);
}

TEST(HalfEdgeTopology, DuplicateHalfEdgeKeepsTheLaterOneInTheLookup)
{
    // Faces 0 and 2 both hold 1 -> 2 (an orientation clash at a non-manifold edge).
    const HalfEdgeTopology topology({{1, 2, 3}, {2, 1, 4}, {1, 2, 5}}, true);
    const HalfEdge* found = topology.halfEdge(1, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->face, 2);
    // 2 -> 1 was first paired with face 0 and must move to face 2, so that twin and lookup agree.
    EXPECT_EQ(topology.halfEdge(2, 1)->twin, found);
    const HalfEdge* displaced = topology.face(0)->halfEdges.first();
    // The displaced half-edge loses its twin. If it kept the old one, its twin's twin would be
    // face 2's half-edge, and pairing would no longer be mutual.
    EXPECT_EQ(displaced->twin, nullptr);
    EXPECT_EQ(displaced->next->from, 2); // still in its loop
}

TEST(HalfEdgeTopology, DebugTexts)
{
    const HalfEdgeTopology topology({{1, 2, 3}}, true);
    EXPECT_EQ(describeFace(*topology.face(0)), QStringLiteral("<Face (0)>"));
    EXPECT_EQ(describeHalfEdge(*topology.halfEdge(1, 2)), QStringLiteral("<HalfEdge (1,2)>"));
}
