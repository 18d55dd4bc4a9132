// The face-ring walk: exact sequences on hand-written fixtures, and on an
// irregular mesh every reachable vertex exactly once, replays identical to
// fresh walks and sparse mark clearing that never leaves stale marks.
#include "spatial/FaceRingWalker.h"
#include "spatial/HalfEdgeTopology.h"
#include "spatial/VertexNeighbourTable.h"

#include "tests/support/SymmetryTestMeshes.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace TopologicalSymmetry;

namespace {

QVector<int> walk(FaceRingWalker& walker, int from, int to, int limit = 1 << 30)
{
    walker.reset(from, to);
    QVector<int> out;
    int v = 0;
    while (out.size() < limit && walker.next(v))
        out.append(v);
    return out;
}

const QVector<QVector<int>> twoTriangles{{1, 2, 3}, {1, 3, 4}};

} // namespace

TEST(FaceRingWalker, SequencesOfSmallFixtures)
{
    struct Case
    {
        QVector<QVector<int>> polygons;
        bool keepOrientation;
        int from, to;
        QVector<int> expected;
    };
    const Case cases[] = {
        {twoTriangles, true, 1, 2, {1, 2, 3, 4}},
        {twoTriangles, true, 2, 1, {}}, // no such half-edge
        {twoTriangles, false, 2, 1, {2, 1, 3, 4}},
        {{{1, 2, 3, 4}}, true, 3, 4, {3, 4, 1, 2}},
        {{{1, 2, 3}, {4, 5, 6}}, true, 5, 6, {5, 6, 4}}, // the other piece stays unseen
        {twoTriangles, true, -1, 2, {}},
        {twoTriangles, true, 1, 99, {}},
    };
    for (const Case& c : cases) {
        const HalfEdgeTopology topology(c.polygons, c.keepOrientation);
        FaceRingWalker walker(&topology);
        EXPECT_EQ(walk(walker, c.from, c.to), c.expected) << c.from << "->" << c.to;
        int v = 0;
        EXPECT_FALSE(walker.next(v));
        EXPECT_FALSE(walker.next(v));
    }
}

TEST(FaceRingWalker, VectorFormsOfResetAndHalfEdgeTest)
{
    const HalfEdgeTopology topology(twoTriangles, true);
    FaceRingWalker walker(&topology);
    walker.reset(QVector<int>{1, 3});
    int v = 0;
    ASSERT_TRUE(walker.next(v));
    EXPECT_EQ(v, 1);
    walker.reset(QVector<int>{1});
    EXPECT_FALSE(walker.next(v));
    EXPECT_TRUE(walker.hasHalfEdge(QVector<int>{3, 1}));
    EXPECT_FALSE(walker.hasHalfEdge(QVector<int>{2, 1}));
    EXPECT_FALSE(walker.hasHalfEdge(QVector<int>{}));
}

TEST(FaceRingWalker, CachedWalksReplayAndOthersWalkFresh)
{
    const HalfEdgeTopology topology(twoTriangles, true);
    FaceRingWalker walker(&topology);
    walker.reset(1, 2);
    walker.cacheWalksFrom(1);
    EXPECT_TRUE(walker.isCached(QVector<int>{1, 3}));
    EXPECT_TRUE(walker.isCached(QVector<int>{1, 2}));
    EXPECT_FALSE(walker.isCached(QVector<int>{3, 1}));
    EXPECT_FALSE(walker.isCached(QVector<int>{1, 4})); // 1 -> 4 is no half-edge of this orientation
    // The walker is back at its earlier start.
    int v = 0;
    ASSERT_TRUE(walker.next(v));
    EXPECT_EQ(v, 1);

    EXPECT_EQ(walk(walker, 1, 3), (QVector<int>{1, 3, 4, 2}));
    EXPECT_EQ(walk(walker, 3, 1), (QVector<int>{3, 1, 2, 4}));
    // Replay only: an uncached start gives nothing, a cached one still replays.
    walker.setReplayOnly(true);
    EXPECT_TRUE(walk(walker, 3, 1).isEmpty());
    EXPECT_EQ(walk(walker, 1, 3), (QVector<int>{1, 3, 4, 2}));
}

TEST(FaceRingWalker, IrregularMeshWalksCoverThePieceOnceAndReplaysMatch)
{
    const auto mesh = SymmetryTestMeshes::shuffled(SymmetryTestMeshes::mirroredHalfMesh(6, 5, 11), 5);
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::oneBased(mesh);
    for (bool keep : {true, false}) {
        const HalfEdgeTopology topology(polygons, keep);
        FaceRingWalker fresh(&topology);
        FaceRingWalker cached(&topology);
        const int root = 7;
        cached.cacheWalksFrom(root);
        const QList<int> targets = topology.outgoingTargets(root);
        ASSERT_FALSE(targets.isEmpty());
        for (int t : targets) {
            const QVector<int> sequence = walk(fresh, root, t);
            EXPECT_EQ(sequence.size(), mesh.vertices.size());
            EXPECT_EQ(QSet<int>(sequence.begin(), sequence.end()).size(), mesh.vertices.size());
            EXPECT_EQ(walk(cached, root, t), sequence);
        }
    }
}

TEST(FaceRingWalker, PartialWalksLeaveNoStaleMarks)
{
    // Walks that stop after a few steps (sparse clearing) and after many
    // (full clearing) must both leave the next full walk unchanged.
    const auto mesh = SymmetryTestMeshes::mirroredHalfMesh(8, 6, 2);
    const QVector<QVector<int>> polygons = SymmetryTestMeshes::oneBased(mesh);
    const HalfEdgeTopology topology(polygons, true);
    const HalfEdge* start = topology.face(0)->halfEdges.first();
    const HalfEdge* other = topology.face(5)->halfEdges.first();
    FaceRingWalker reference(&topology);
    const QVector<int> full = walk(reference, start->from, start->to);
    FaceRingWalker walker(&topology);
    for (int stop : {2, 3, 60, 1, 90, 2}) {
        walk(walker, other->from, other->to, stop);
        EXPECT_EQ(walk(walker, start->from, start->to), full) << stop;
    }
}
