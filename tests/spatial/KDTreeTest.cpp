// Point KD-tree: every query is checked against an exhaustive search written
// here, on uniform and clustered clouds, plus the split and tie rules that
// callers rely on.
#include "services/threads/CancelToken.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeFlatTree.h"
#include "spatial/KDTreeNeighbourHeap.h"
#include "tests/spatial/SpatialTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>

using namespace KDTree;

namespace {

// Tight clusters with exact duplicates and points on shared planes, the shape
// that exposes tie and pruning faults.
QVector<QVector3D> clusteredCloud(int n, unsigned seed)
{
    // One generator feeds the centres, the offsets and the copies in a fixed order, so the same n
    // and seed rebuild the same cloud, and a failing case can be repeated.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::normal_distribution<float> g(0.0f, 0.01f);
    QVector<QVector3D> centres;
    for (int i = 0; i < 6; ++i)
        centres.append(QVector3D(d(rng), d(rng), d(rng)));
    QVector<QVector3D> points;
    for (int i = 0; i < n; ++i) {
        // Indices 3, 10, 17 and so on become bit-for-bit copies of an earlier point, which may
        // itself be a copy. For n = 2000 that makes 286 twins, so nearest queries meet ties at
        // distance 0.
        if (i % 7 == 3 && !points.isEmpty()) {
            points.append(points[int(rng() % points.size())]);
            continue;
        }
        const QVector3D c = centres[i % centres.size()];
        QVector3D p(c.x() + g(rng), c.y() + g(rng), c.z() + g(rng));
        // Rounding to eighths is coarse beside the 0.01 spread of a cluster, so the rounded points
        // of one cluster collapse onto very few x values: 0.13 gives 1.04, then 1, then 0.125.
        if (i % 5 == 0)
            p.setX(std::round(p.x() * 8.0f) / 8.0f); // many points on one plane
        points.append(p);
    }
    return points;
}

// The starting pair, -1 with FLT_MAX, is also what the tree reports when it has no answer, so both
// can be compared without a special case.
struct BruteNearest
{
    int index = -1;
    float squaredDistance = FLT_MAX;
};

// The strict comparison keeps the lowest index among equally near points. The tree may settle a
// tie differently, so callers compare distances, not indices. The default skip of -1 equals no
// index and leaves nothing out.
BruteNearest bruteNearest(const QVector<QVector3D>& points, const QVector3D& q, int skip = -1)
{
    BruteNearest best;
    for (int i = 0; i < points.size(); ++i) {
        if (i == skip)
            continue;
        // Tests compare this float for exact equality with the tree's result, so the search has to
        // round its squared distances the same way. Changing the arithmetic on one side would
        // break them.
        const float d = (points[i] - q).lengthSquared();
        if (d < best.squaredDistance) {
            best.squaredDistance = d;
            best.index = i;
        }
    }
    return best;
}

struct CloudCase
{
    const char* name;
    QVector<QVector3D> points;
    int leafSize;
};

// Leaf size 1 drives the splitting as deep as it goes, while 8 and 50 leave several points to scan
// in a leaf. The separate seeds keep the four clouds independent of one another.
std::vector<CloudCase> clouds()
{
    return {{"uniform leaf 1", randomPoints(2000, 1), 1},
            {"uniform leaf 50", randomPoints(2000, 2), 50},
            {"clustered leaf 1", clusteredCloud(2000, 3), 1},
            {"clustered leaf 8", clusteredCloud(2000, 4), 8}};
}

// The cloud must not be empty, because its size is the divisor of the wrapping index. With n =
// 300, entries 0, 3, 6 up to 297 are replaced, giving 100 queries whose nearest distance is
// exactly 0.
QVector<QVector3D> queries(const QVector<QVector3D>& points, int n, unsigned seed)
{
    QVector<QVector3D> result = randomPoints(n, seed);
    for (int i = 0; i < n; i += 3)
        result[i] = points[i % points.size()]; // queries on data points too
    return result;
}

} // namespace

TEST(KDTree, NearestMatchesBruteForceDistance)
{
    for (const CloudCase& c : clouds()) {
        // The caller owns the tree and hands the points over again with each query, so the same
        // array in the same order has to be used for building and asking.
        std::unique_ptr<NodeBase> tree(buildTree(c.points, c.leafSize));
        for (const QVector3D& q : queries(c.points, 300, 11)) {
            // No squared distance is negative, so a query that forgot to write d would fail the
            // comparison below.
            float d = -1.0f;
            const int found = tree->findNearestPointInd(q, c.points, &d);
            const BruteNearest truth = bruteNearest(c.points, q);
            // A fatal check, because -1 would otherwise be used as an index into the points two
            // lines further down.
            ASSERT_NE(found, -1) << c.name;
            EXPECT_EQ(d, truth.squaredDistance) << c.name;
            // Twins make the index ambiguous, so the check is that the returned point really lies
            // at the reported distance, whichever of the tied points it is.
            EXPECT_EQ((c.points[found] - q).lengthSquared(), truth.squaredDistance) << c.name;
        }
    }
}

// Queries far outside the cloud start from the distance to its box; the
// answer must still be the exhaustive one, at every scale of distance.
TEST(KDTree, NearestFromAfarMatchesBruteForceDistance)
{
    for (const CloudCase& c : clouds()) {
        std::unique_ptr<NodeBase> tree(buildTree(c.points, c.leafSize));
        const QVector<QVector3D> directions = randomPoints(60, 12);
        for (int i = 0; i < directions.size(); ++i) {
            // Twenty directions go to each scale. At 5000 a squared distance is around 25,000,000,
            // where neighbouring floats are 2 apart, so points at slightly different true
            // distances can end up equal.
            const float scale = i % 3 == 0 ? 3.0f : (i % 3 == 1 ? 40.0f : 5000.0f);
            const QVector3D q = directions[i] * scale + QVector3D(0.1f, -0.2f, 0.3f);
            float d = -1.0f;
            const int found = tree->findNearestPointInd(q, c.points, &d);
            const BruteNearest truth = bruteNearest(c.points, q);
            ASSERT_NE(found, -1) << c.name;
            // Far away many float distances tie: any of the tied points will do.
            EXPECT_EQ(d, truth.squaredDistance) << c.name << " at scale " << scale;
            EXPECT_EQ((c.points[found] - q).lengthSquared(), truth.squaredDistance) << c.name;
        }
    }
}

TEST(KDTree, NearestByIndexSkipsOnlyTheQueryPoint)
{
    for (const CloudCase& c : clouds()) {
        std::unique_ptr<NodeBase> tree(buildTree(c.points, c.leafSize));
        // Indices 0, 7, 14 and so on are never the copies that clusteredCloud appends, but they
        // may have been copied later, and then the right answer is the twin at distance 0.
        for (int i = 0; i < c.points.size(); i += 7) {
            float d = -1.0f;
            const int found = tree->findNearestPointInd(i, c.points, &d);
            const BruteNearest truth = bruteNearest(c.points, c.points[i], i);
            // The query point is left out by its index and not by its position; skipping by
            // position would lose coincident neighbours.
            ASSERT_NE(found, i) << c.name;
            EXPECT_EQ(d, truth.squaredDistance) << c.name;
        }
    }
}

TEST(KDTree, RadiusFindsExactlyThePointsStrictlyInside)
{
    for (const CloudCase& c : clouds()) {
        std::unique_ptr<NodeBase> tree(buildTree(c.points, c.leafSize));
        for (const QVector3D& q : queries(c.points, 60, 12)) {
            // These are squared radii: 0.0004 stands for 0.02, 0.05 for about 0.22 and 0.5 for
            // about 0.71. With 0 the result must be empty even on a data point, since 0 > 0 is
            // false.
            for (float r2 : {0.0f, 0.0004f, 0.05f, 0.5f}) {
                QVector<int> found{-7}; // the query appends, never clears
                tree->findNearestPointInRadius(q, c.points, found, r2);
                ASSERT_EQ(found.front(), -7);
                found.removeFirst();
                // The order of the hits depends on how the tree is walked, so they are sorted to
                // match the ascending list from the exhaustive loop.
                std::sort(found.begin(), found.end());
                QVector<int> truth;
                for (int i = 0; i < c.points.size(); ++i)
                    if (r2 > (c.points[i] - q).lengthSquared())
                        truth.append(i);
                EXPECT_EQ(found, truth) << c.name << " r2 " << r2;
            }
        }
    }
}

TEST(KDTree, KNearestHoldsTheKSmallestDistancesFarthestFirst)
{
    for (const CloudCase& c : clouds()) {
        std::unique_ptr<NodeBase> tree(buildTree(c.points, c.leafSize));
        // The heap is sized by the number of points, not by k, because it keeps a position for
        // each point index. One heap then serves all the queries on this cloud.
        NeighbourHeap heap(c.points.size());
        for (const QVector3D& q : queries(c.points, 60, 13)) {
            QVector<float> all;
            for (const QVector3D& p : c.points)
                all.append((p - q).lengthSquared());
            std::sort(all.begin(), all.end());
            for (int k : {1, 5, 50}) {
                // Without this the entries of the previous k or the previous query would stay and
                // compete with the new ones.
                heap.clear();
                tree->findKNearestPointsInds(q, c.points, k, heap);
                ASSERT_EQ(heap.count, k);
                // Sorted entries run from nearest to farthest, so slot j must hold the j-th
                // smallest exhaustive distance. Which of several tied points fills the slot is
                // left open.
                QVector<NeighbourHeap::Entry> sorted = heap.sortedEntries();
                for (int j = 0; j < k; ++j) {
                    EXPECT_EQ(float(sorted[j].squaredDistance), all[j]) << c.name << " k " << k;
                    EXPECT_EQ(float(sorted[j].squaredDistance), (c.points[sorted[j].pointIndex] - q).lengthSquared());
                }
                // The front of the unsorted heap is the farthest point kept, the one a new
                // candidate has to beat once k entries are held.
                EXPECT_EQ(heap.entries().front().squaredDistance, sorted.back().squaredDistance);
                QVector<int> ids = heap.indices();
                std::sort(ids.begin(), ids.end());
                // Coincident points may both appear, as they have different indices; the same
                // index twice would mean that one point took two of the k places.
                EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a point held twice";
            }
        }
    }
}

TEST(KDTree, KNearestOfZeroOrMoreThanAllPoints)
{
    const QVector<QVector3D> points = randomPoints(40, 5);
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    NeighbourHeap heap(points.size());
    // With k = 0 nothing may be inserted, not even the first point met. With k = 100 below, the
    // count stops at the 40 points there are.
    tree->findKNearestPointsInds(QVector3D(0, 0, 0), points, 0, heap);
    EXPECT_EQ(heap.count, 0);
    heap.clear();
    tree->findKNearestPointsInds(QVector3D(0, 0, 0), points, 100, heap);
    EXPECT_EQ(heap.count, 40);
}

TEST(KDTree, EmptyTreeAnswersNothing)
{
    const QVector<QVector3D> points;
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    // Starts at 0 so that the FLT_MAX expected below must have been written by the query.
    float d = 0.0f;
    EXPECT_EQ(tree->findNearestPointInd(QVector3D(1, 2, 3), points, &d), -1);
    EXPECT_EQ(d, FLT_MAX);
    QVector<int> inside;
    // The huge squared radius would accept practically any point, so an empty result shows that
    // the root holds none.
    tree->findNearestPointInRadius(QVector3D(), points, inside, 1e30f);
    EXPECT_TRUE(inside.isEmpty());
    NeighbourHeap heap(0);
    tree->findKNearestPointsInds(QVector3D(), points, 3, heap);
    EXPECT_EQ(heap.count, 0);
}

TEST(KDTree, SinglePointByItsOwnIndexHasNoNeighbour)
{
    const QVector<QVector3D> points{QVector3D(1, 1, 1)};
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    float d = 0.0f;
    EXPECT_EQ(tree->findNearestPointInd(0, points, &d), -1);
    EXPECT_EQ(d, FLT_MAX);
    // Indices 5 and -1 do not exist in an array of one point; the query has to answer -1 without
    // reading a position through them.
    EXPECT_EQ(tree->findNearestPointInd(5, points, &d), -1) << "an index outside the array";
    EXPECT_EQ(tree->findNearestPointInd(-1, points, &d), -1);
}

TEST(KDTree, CoincidentPointsFormOneLeafAndTheLowestIndexWins)
{
    const QVector<QVector3D> points(100, QVector3D(0.5f, -2.0f, 3.0f));
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    auto* flat = dynamic_cast<FlatTree*>(tree.get());
    ASSERT_NE(flat, nullptr);
    // Coincident points have no extent on any axis, so no plane can part them: the root stays a
    // leaf with 100 points although the leaf size is 1.
    EXPECT_EQ(flat->nodes().size(), 1u);
    float d = -1.0f;
    // Asked by position, nothing is skipped and the first twin wins with index 0. Asked by index 0
    // below, that point is left out and the next twin, 1, takes its place.
    EXPECT_EQ(tree->findNearestPointInd(points[0], points, &d), 0);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(tree->findNearestPointInd(0, points, &d), 1); // a twin at distance 0
    EXPECT_EQ(d, 0.0f);
}

TEST(KDTree, SplitRules)
{
    // The middle of 1 and the next float rounds back to 1. Points on the plane go above, so both
    // would land there and none below, and the range has to stay a leaf.
    const float nextAfterOne = std::nextafter(1.0f, 2.0f);
    // A count of 3 is a root with two leaves; a count of 1 is a root that is itself a leaf, marked
    // by axis -1. Extents of 2, 2, 1 choose x and 1, 2, 2 choose y, each with its middle at 1.
    struct Case
    {
        const char* name;
        QVector<QVector3D> points;
        int nodeCount;
        int axis;
        float split;
    } cases[] = {
        {"unsplittable spread", {QVector3D(1, 0, 0), QVector3D(nextAfterOne, 0, 0)}, 1, -1, 0.0f},
        {"middle of x", {QVector3D(1, 0, 0), QVector3D(2, 0, 0)}, 3, 0, 1.5f},
        {"tie goes to x", {QVector3D(0, 0, 0), QVector3D(2, 2, 1)}, 3, 0, 1.0f},
        {"y before z", {QVector3D(0, 0, 0), QVector3D(1, 2, 2)}, 3, 1, 1.0f},
    };
    for (const Case& c : cases) {
        FlatTree tree({0, 1}, c.points, 1);
        ASSERT_EQ(int(tree.nodes().size()), c.nodeCount) << c.name;
        EXPECT_EQ(tree.nodes()[0].axis, c.axis) << c.name;
        // A leaf has no plane, so its split value is not checked.
        if (c.axis >= 0) {
            EXPECT_EQ(tree.nodes()[0].split, c.split) << c.name;
        }
    }
}

TEST(KDTree, PointOnThePlaneGoesAboveAndLeavesKeepInputOrder)
{
    // x extent 0..2 splits at 1; the point at x = 1 belongs above.
    const QVector<QVector3D> points{QVector3D(2, 0, 0), QVector3D(1, 0, 0), QVector3D(0, 0, 0), QVector3D(0, 0.1f, 0)};
    FlatTree tree({0, 1, 2, 3}, points, 2);
    ASSERT_EQ(tree.nodes()[0].axis, 0);
    // The child below the plane is stored directly after its parent, so below the root it is node
    // 1. The child above is reached through first. Each side holds two points, which fits the leaf
    // size, so neither is split again.
    EXPECT_EQ(tree.leafIndices(1), (std::vector<int>{2, 3}));
    EXPECT_EQ(tree.leafIndices(tree.nodes()[0].first), (std::vector<int>{0, 1}));
}

TEST(KDTree, EqualDistancesAcrossAPlaneAnswerTheNearSide)
{
    // Split at x = 0; the query on the plane searches above first.
    const QVector<QVector3D> points{QVector3D(-1, 0, 0), QVector3D(1, 0, 0)};
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    // Both points are at squared distance 1. The one above is met first, and an equal distance
    // from the other side does not replace it.
    EXPECT_EQ(tree->findNearestPointInd(QVector3D(0, 0, 0), points), 1);
    // Negative zero compares equal to the split at 0, so it must also count as above; a test of
    // the sign bit would send it below and answer 0.
    EXPECT_EQ(tree->findNearestPointInd(QVector3D(-0.0f, 0.5f, 0), points), 1);
}

namespace {

// The answer the tie rule defines, found without any pruning: every point of
// the tree visited depth first, the side of each plane that holds the query
// first, and the first point at the smallest distance kept.
void walkNearFirst(const FlatTree& tree, int node, const QVector<QVector3D>& points, const QVector3D& q, int skip,
                   BruteNearest& best)
{
    const FlatTree::Node& n = tree.nodes()[size_t(node)];
    if (n.axis < 0) {
        for (int index : tree.leafIndices(node)) {
            const float d = (points[index] - q).lengthSquared();
            // The strict comparison lets an equally near point met later lose, so the order of the
            // visits alone settles ties.
            if (index != skip && d < best.squaredDistance) {
                best.squaredDistance = d;
                best.index = index;
            }
        }
        return;
    }
    // This mirrors the build: a coordinate equal to the split is not below, so such a query starts
    // with the side above, where points on the plane are stored.
    const bool belowFirst = n.split > q[n.axis];
    walkNearFirst(tree, belowFirst ? node + 1 : n.first, points, q, skip, best);
    walkNearFirst(tree, belowFirst ? n.first : node + 1, points, q, skip, best);
}

} // namespace

// On an integer grid with repeated points, queries at half steps have up to
// eight points at exactly the same distance: the pruned search must pick the
// one the tie rule names for a tree of one point per leaf, near the cloud,
// inside it and far from it, by position and by index, whatever the leaf
// size of the tree asked.
TEST(KDTree, TiedNearestAnswersFollowTheTieRule)
{
    std::mt19937 rng(21);
    QVector<QVector3D> grid;
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 7; ++y)
            for (int z = 0; z < 5; ++z)
                grid.append(QVector3D(float(x), float(y), float(z)));
    // The 9 x 7 x 5 grid has 315 points and the 40 repeats bring it to 355. The size is read anew
    // each time, so a repeat can be repeated again.
    for (int i = 0; i < 40; ++i)
        grid.append(grid[int(rng() % grid.size())]);
    // Shuffling separates index order from position, so an answer chosen by lowest index would not
    // pass for one chosen by the tie rule.
    std::shuffle(grid.begin(), grid.end(), rng);
    QVector<QVector3D> targets;
    // Steps of -6 to 22 give coordinates from -3 to 11, inside the grid and around it. Halves are
    // exact in binary, so ties are exact too: (0.5, 0.5, 0.5) is at squared distance 0.75 from
    // eight grid corners.
    std::uniform_int_distribution<int> step(-6, 22);
    for (int i = 0; i < 400; ++i)
        targets.append(QVector3D(0.5f * float(step(rng)), 0.5f * float(step(rng)), 0.5f * float(step(rng))));
    // From x = -10000 the nearest squared distance is 100,000,000, where floats are 8 apart, so a
    // grid step sideways, which adds 1, is lost in rounding and creates further ties.
    for (const QVector3D& far : {QVector3D(200.5f, 3.0f, 2.0f), QVector3D(4.0f, -80.5f, 2.0f), QVector3D(-1e4f, 3, 2)})
        targets.append(far);

    int tied = 0;
    std::vector<int> all(size_t(grid.size()));
    std::iota(all.begin(), all.end(), 0);
    // This tree of single-point leaves, apart from coincident points, is the reference for the
    // larger leaf sizes below, which must answer as if their leaves had been split down to it.
    const FlatTree finest(all, grid, 1);
    for (int leafSize : {1, 3, 8, 64}) {
        const FlatTree tree(all, grid, leafSize);
        for (const QVector3D& q : targets) {
            BruteNearest expected;
            walkNearFirst(finest, 0, grid, q, -1, expected);
            float d = -1.0f;
            EXPECT_EQ(tree.findNearestPointInd(q, grid, &d), expected.index) << "leaf " << leafSize;
            EXPECT_EQ(d, expected.squaredDistance);
            // Checks the reference itself: the walk must have reached the smallest distance in the
            // whole grid.
            EXPECT_EQ(expected.squaredDistance, bruteNearest(grid, q).squaredDistance);
            int equallyNear = 0;
            for (const QVector3D& p : grid)
                equallyNear += (p - q).lengthSquared() == expected.squaredDistance ? 1 : 0;
            // Each of the 403 targets is counted once per leaf size, so the total could reach
            // 1612.
            tied += equallyNear > 1 ? 1 : 0;
        }
        // By index, a grid point usually has several neighbours at distance 1, or a repeat at
        // distance 0, so these queries also depend on the tie rule while one index is skipped.
        for (int i = 0; i < grid.size(); i += 5) {
            BruteNearest expected;
            walkNearFirst(finest, 0, grid, grid[i], i, expected);
            EXPECT_EQ(tree.findNearestPointInd(i, grid), expected.index) << "leaf " << leafSize << " index " << i;
        }
    }
    EXPECT_GT(tied, 400); // the cases really are ties
}

TEST(KDTree, RadiusEqualToADistanceExcludesThatPoint)
{
    const QVector<QVector3D> points{QVector3D(0, 0, 0), QVector3D(3, 4, 0)};
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    QVector<int> found;
    // The second point is at 9 + 16 = 25, exactly the squared radius, and 25 > 25 is false, so
    // just the origin is found.
    tree->findNearestPointInRadius(QVector3D(0, 0, 0), points, found, 25.0f);
    EXPECT_EQ(found, QVector<int>{0});
}

TEST(KDTree, SubsetTreeAndCloneAnswerLikeTheOriginal)
{
    const QVector<QVector3D> points = clusteredCloud(500, 9);
    QList<int> odd;
    for (int i = 1; i < points.size(); i += 2)
        odd.append(i);
    // The tree is built over 250 odd indices, but they still refer to the full array, which is why
    // the full array is passed to the queries.
    std::unique_ptr<NodeBase> subset(buildNode(odd, points, 4));
    std::unique_ptr<NodeBase> copy(subset->clone());
    // The original is destroyed before the copy is asked, so a clone that shared its nodes or
    // indices without owning them would fail here.
    subset.reset();
    EXPECT_EQ(copy->indexByteSize(), 4 * odd.size());
    for (const QVector3D& q : randomPoints(50, 10)) {
        BruteNearest truth;
        for (int i : odd) {
            const float d = (points[i] - q).lengthSquared();
            if (d < truth.squaredDistance)
                truth = {i, d};
        }
        float d = 0.0f;
        const int found = copy->findNearestPointInd(q, points, &d);
        // An odd result shows that the answer is an index into the full array and belongs to the
        // subset. A result of -1 fails too, as -1 % 2 is -1.
        EXPECT_EQ(found % 2, 1);
        EXPECT_EQ(d, truth.squaredDistance);
    }
}

TEST(KDTree, NaNCoordinatesDoNotBreakTheBuild)
{
    QVector<QVector3D> points = randomPoints(20, 6);
    // Comparisons with NaN are false, so this point has no proper side of a plane and no usable
    // distance. The build must still end, and the other points must still be found.
    points[4] = QVector3D(std::nanf(""), std::nanf(""), std::nanf(""));
    std::unique_ptr<NodeBase> tree(buildTree(points, 1));
    const int found = tree->findNearestPointInd(points[7], points);
    EXPECT_EQ(found, 7);
}

TEST(KDTreeFreeFunctions, PartitionAndWidestAxis)
{
    const QVector<QVector3D> points{QVector3D(0, 0, 0), QVector3D(2, 0, 0), QVector3D(1, 0, 0), QVector3D(0.5f, 0, 0)};
    // The lists start with stray values that must be gone afterwards: the partition replaces its
    // outputs, unlike the radius query, which appends. The x values 0, 2, 1, 0.5 against 1 send 1
    // and 2 above, in input order.
    QList<int> below{99}, above{98};
    partitionIndices(indexList(4), points, 0, 1.0f, below, above);
    EXPECT_EQ(below, (QList<int>{0, 3}));
    EXPECT_EQ(above, (QList<int>{1, 2}));
    QVector3D min, max;
    boundingBox({1, 3}, points, min, max);
    EXPECT_EQ(min, QVector3D(0.5f, 0, 0));
    EXPECT_EQ(max, QVector3D(2, 0, 0));
    const float nan = std::nanf("");
    // Equal extents go to the earlier axis, and NaN extents give -1, the same value that marks a
    // leaf.
    const float extents[][3] = {{2, 2, 1}, {1, 2, 2}, {0, 0, 1}, {nan, nan, nan}};
    const int axes[] = {0, 1, 2, -1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(widestAxis(extents[i]), axes[i]);
}

TEST(NeighbourHeap, OrderRemovalAndGrowth)
{
    NeighbourHeap heap(4);
    heap.insert(0, 3.0, 10);
    heap.insert(1, 1.0, 10);
    heap.insert(2, 2.0, 10);
    heap.insert(3, 2.0, 10);
    EXPECT_EQ(heap.entries().front().pointIndex, 0);
    heap.insert(0, 0.5, 10); // update in place: now the nearest
    EXPECT_EQ(heap.count, 4);
    QVector<int> order;
    for (const auto& e : heap.sortedEntries())
        order.append(e.pointIndex);
    // Points 2 and 3 are both at 2.0; the lower index comes first.
    EXPECT_EQ(order, (QVector<int>{0, 1, 2, 3}));
    heap.remove(3);
    EXPECT_EQ(heap.positions[3], -1);
    EXPECT_EQ(heap.entries().front().pointIndex, 2);
    heap.insert(9, 5.0, 10); // beyond the capacity: grows instead of writing outside
    EXPECT_EQ(heap.entries().front().pointIndex, 9);
    // Before this call the heap holds 0, 1, 2 and 9. Point 7 at 0.1 makes five, so 9 at 5.0 is
    // dropped and its position goes back to -1.
    heap.insert(7, 0.1, 4); // a fifth entry over k = 4 drops the farthest
    EXPECT_EQ(heap.count, 4);
    EXPECT_EQ(heap.positions[9], -1);
    // Positions must stay the inverse of the item slots after swaps, updates and removals, since
    // updating or removing a point relies on finding its slot.
    for (int s = 0; s < heap.count; ++s)
        EXPECT_EQ(heap.positions[heap.items[s].pointIndex], s);
}

// A build under a cancel that reads true splits no range of thousands of points:
// the tree is coarse (here a single leaf) but still answers every nearest query
// exactly, so a run that is being cancelled never reads a broken tree.
TEST(KDTree, ACancelledBuildStaysCoarseAndAnswersExactly)
{
    const QVector<QVector3D> points = randomPoints(10000, 7);
    Velm::CancelToken cancel;
    // Cancelled before the build starts, so the token already reads true at the first split and
    // the root keeps all 10000 points despite the leaf size of 8.
    cancel.cancel();
    const std::unique_ptr<NodeBase> tree(buildTree(points, 8, cancel));
    const auto* flat = dynamic_cast<const FlatTree*>(tree.get());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->nodes().size(), 1u);
    for (const QVector3D& q : queries(points, 50, 8)) {
        float d = 0.0f;
        const int found = tree->findNearestPointInd(q, points, &d);
        EXPECT_EQ(d, bruteNearest(points, q).squaredDistance);
        EXPECT_GE(found, 0);
    }
}
