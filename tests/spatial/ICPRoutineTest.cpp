// ICP steps: pairing against an exhaustive nearest search, the pair filters
// and compaction on hand-made tables, and the rigid loop recovering a known
// rotation or stopping when too few pairs remain.
#include "spatial/ICPRoutine.h"
#include "spatial/FindClosestPointsFunctor.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"
#include "spatial/QuaternionAverage.h"
#include "tests/spatial/SpatialTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace ICPRoutine;

namespace {

// Opposite quaternions stand for one rotation, so the nearer of b and -b counts.
float rotationDistance(const QQuaternion& a, const QQuaternion& b)
{
    return std::min((a - b).length(), (a + b).length());
}

// A finder that searches a KD-tree built once from the targets. The targets passed to each call
// must be the same points, since the returned indices refer to that tree. Through shrinkAfter it
// can also run short of pairs at a chosen call, to drive the loop into its early exit.
class TreeFinder : public FindClosestPointsFunctor
{
public:
    explicit TreeFinder(const QVector<QVector3D>& targets) : tree(KDTree::buildTree(targets, 1)) {}
    void findClosestPoints(const QVector<QVector3D>& sources, const QVector<QVector3D>& targets,
                           QVector<int>& pairs) override
    {
        nearestTargetIndices(tree.get(), sources, targets, pairs, {});
        // Calls are counted from 0 and compared before the increment: a limit of 0 already thins
        // the first search, and a limit of 2 leaves the first two complete.
        if (calls++ >= shrinkAfter) {
            for (int i = 2; i < pairs.size(); ++i)
                pairs[i] = -1; // only two pairs left
        }
    }
    // buildTree hands back a raw pointer, and this member takes over its deletion.
    std::unique_ptr<KDTree::NodeBase> tree;
    // Large enough that the thinning does not happen unless a test lowers it.
    int shrinkAfter = 1 << 30;
    int calls = 0;
};

// Pairs source i with target i without looking at positions, so it needs at least as many targets
// as sources.
class IdentityFinder : public FindClosestPointsFunctor
{
public:
    void findClosestPoints(const QVector<QVector3D>& sources, const QVector<QVector3D>&, QVector<int>& pairs) override
    {
        pairs.resize(sources.size());
        for (int i = 0; i < pairs.size(); ++i)
            pairs[i] = i;
    }
};

} // namespace

TEST(ICPRoutine, PairingMatchesBruteForceSeriallyAndInParallel)
{
    const QVector<QVector3D> targets = randomPoints(500, 1);
    const QVector<QVector3D> sources = randomPoints(300, 2);
    std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(targets, 1));
    QVector<bool> skip(200, false); // shorter than the sources: the rest is paired
    skip[5] = skip[17] = true;
    const QVector<int> serial = nearestTargetIndices(tree.get(), sources, targets, skip);
    // The leftover 42 shows that the parallel form resizes and overwrites its output instead of
    // appending to it.
    QVector<int> parallel{42};
    nearestTargetIndicesParallel(tree.get(), sources, targets, parallel, skip);
    EXPECT_EQ(serial, parallel);
    ASSERT_EQ(serial.size(), sources.size());
    for (int i = 0; i < sources.size(); ++i) {
        if (i == 5 || i == 17) {
            EXPECT_EQ(serial[i], -1);
            continue;
        }
        float best = 1e30f;
        for (const QVector3D& t : targets)
            best = std::min(best, (t - sources[i]).lengthSquared());
        // Distances are compared and not indices, so two equally near targets cannot fail the
        // test.
        EXPECT_EQ((targets[serial[i]] - sources[i]).lengthSquared(), best);
    }
}

TEST(ICPRoutine, NormalFiltersKeepTheBoundaryAndDropOpposites)
{
    const float nan = std::nanf("");
    // Rounded to float once and used both in the target normal and as the threshold. With a cosine
    // kept in double, the dot product could fall just below the limit and the boundary case would
    // test nothing.
    const float c60 = float(std::cos(M_PI / 3));
    const QVector<QVector3D> source{QVector3D(0, 0, 1), QVector3D(0, 0, 1), QVector3D(0, 0, 1), QVector3D(nan, 0, 0),
                                    QVector3D(1, 0, 0)};
    const QVector<QVector3D> target{QVector3D(0, std::sin(float(M_PI / 3)), c60), QVector3D(0, 0, -1),
                                    QVector3D(0, 1, 0), QVector3D(0, 0, 1), QVector3D(0, 0, 1)};
    QVector<int> pairs{0, 1, 2, 3, -1};
    // minCos equal to the float dot product survives; NaN survives; -1 stays.
    rejectPairsByNormals(source, target, QQuaternion(), double(c60), pairs);
    // The dot products are c60, -1, 0 and NaN. Only values strictly below the limit are rejected;
    // a comparison with NaN is false, so that pair stays.
    EXPECT_EQ(pairs, (QVector<int>{0, -1, -1, 3, -1}));

    // A quarter turn about y carries x onto -z.
    QVector<int> turned{4, 4, 4, 4, 1};
    // Only the last entry matters here. Source normal 4 is x, the turn makes it (0, 0, -1), and
    // that equals target normal 1. Without the rotation the dot product would be 0 and the pair
    // would be dropped.
    rejectPairsByNormals(source, target, QQuaternion::fromAxisAndAngle(0, 1, 0, 90), 0.5, turned);
    EXPECT_EQ(turned[4], 1);
}

TEST(ICPRoutine, TransformedNormalsUseTheInverseTranspose)
{
    // A plane x = y squashed along x by 0.5: its normal turns towards x.
    QMatrix4x4 squash;
    squash.scale(0.5f, 1.0f, 1.0f);
    const QVector<QVector3D> source{QVector3D(1, -1, 0).normalized()};
    const QVector<QVector3D> target{QVector3D(2, -1, 0).normalized(), QVector3D(1, -2, 0).normalized()};
    QVector<int> right{0}, wrong{1};
    // The inverse transpose of the squash scales x by 2 and turns (1, -1, 0) into (2, -1, 0).
    // Applying the matrix itself would give (0.5, -1, 0), the direction of the wrong target. The
    // two directions have a cosine of 4 / 5, far below 0.9999, so just one can pass.
    rejectPairsByTransformedNormals(source, target, squash, 0.9999, right);
    rejectPairsByTransformedNormals(source, target, squash, 0.9999, wrong);
    EXPECT_EQ(right, QVector<int>{0});
    EXPECT_EQ(wrong, QVector<int>{-1});
}

TEST(ICPRoutine, CompactionAndMeasures)
{
    const QVector<int> pairs{-1, 4, -1, 2};
    EXPECT_EQ(validSourceIndices(pairs), (QVector<int>{1, 3}));
    // Both lists skip the same entries and keep their order, so position k in each describes one
    // pair: 1 with 4, then 3 with 2.
    EXPECT_EQ(validTargetIndices(pairs), (QVector<int>{4, 2}));
    EXPECT_EQ(countUnpaired(pairs), 2);
    EXPECT_EQ(countUnpaired({}), 0);
    QVector<int> masked = pairs;
    // The mask is indexed by target, not by source. Target 2 is masked, which removes the pair of
    // source 3; entries of -1 must not be used as an index.
    rejectPairsOnMaskedTargets({false, false, true, false, false}, masked);
    EXPECT_EQ(masked, (QVector<int>{-1, 4, -1, -1}));
    // The first pair contributes 9 + 16 = 25 and the second 1.
    EXPECT_DOUBLE_EQ(
        sumSquaredDistances({QVector3D(0, 0, 0), QVector3D(1, 1, 1)}, {QVector3D(3, 4, 0), QVector3D(1, 1, 2)}), 26.0);
}

TEST(ICPRoutine, RigidLoopRecoversASmallRotation)
{
    const QVector<QVector3D> source = randomPoints(400, 3);
    // ICP only finds a solution near its start, so the turn is kept to 8 degrees to let nearest
    // points serve as useful pairs from the identity.
    const QQuaternion rotation = QQuaternion::fromAxisAndAngle(QVector3D(1, 2, 3).normalized(), 8);
    const QVector3D shift(0.05f, -0.03f, 0.02f);
    QVector<QVector3D> target;
    // The targets are exact images of the sources, rotated first and then shifted, so the loop
    // must return this rotation and shift with almost no error left.
    for (const QVector3D& p : source)
        target.append(rotation.rotatedVector(p) + shift);
    TreeFinder finder(target);
    QQuaternion r, live;
    QVector3D t, liveT;
    double error = -1;
    int iterations = -1;
    EXPECT_TRUE(runRigidIcp(&finder, QQuaternion(), QVector3D(), source, target, 100, 1e-10f, r, t, &error, &iterations,
                            &live, &liveT));
    EXPECT_LT(rotationDistance(r, rotation), 1e-4f);
    EXPECT_LT((t - shift).length(), 1e-4f);
    EXPECT_LT(error, 1e-10);
    EXPECT_GT(iterations, 0);
    // Staying below the limit of 100 shows that the loop ended by converging and not by running
    // out of steps.
    EXPECT_LT(iterations, 100);
}

TEST(ICPRoutine, RigidLoopOnIdenticalPointsConvergesAtOnce)
{
    const QVector<QVector3D> points = randomPoints(20, 4);
    IdentityFinder finder;
    // Rotation and translation start out wrong on purpose, so the checks fail if the loop does not
    // write its results.
    QQuaternion r(0, 1, 0, 0);
    QVector3D t(9, 9, 9);
    double error = -1;
    int iterations = -1;
    // The last two outputs are optional and may be null.
    EXPECT_TRUE(runRigidIcp(&finder, QQuaternion(), QVector3D(), points, points, 10, 1e-6f, r, t, &error, &iterations,
                            nullptr, nullptr));
    // The count is the index of the step that met the tolerance, so converging in the first pass
    // gives 0.
    EXPECT_EQ(iterations, 0);
    EXPECT_LT(error, 1e-10);
    EXPECT_LT(rotationDistance(r, QQuaternion()), 1e-6f);
    EXPECT_LT(t.length(), 1e-6f);
}

TEST(ICPRoutine, RigidLoopWithoutIterationsReturnsTheStart)
{
    IdentityFinder finder;
    const QQuaternion start = QQuaternion::fromAxisAndAngle(0, 0, 1, 30);
    QQuaternion r;
    QVector3D t;
    double error = 0;
    int iterations = -1;
    // With a limit of 0 no step runs. The sources and targets differ, so a single step would move
    // the result away from the start. The call still counts as a success.
    EXPECT_TRUE(runRigidIcp(&finder, start, QVector3D(1, 2, 3), randomPoints(5, 5), randomPoints(5, 6), 0, 1e-6f, r, t,
                            &error, &iterations, nullptr, nullptr));
    EXPECT_EQ(r, start);
    EXPECT_EQ(t, QVector3D(1, 2, 3));
    // No error was measured, so the caller sees the large initial value and should not read it as
    // a fit.
    EXPECT_EQ(error, 1e10);
    EXPECT_EQ(iterations, 0);
}

TEST(ICPRoutine, RigidLoopStopsWhenTooFewPairsRemain)
{
    const QVector<QVector3D> source = randomPoints(50, 7);
    const QQuaternion rotation = QQuaternion::fromAxisAndAngle(0, 0, 1, 5);
    QVector<QVector3D> target;
    for (const QVector3D& p : source)
        target.append(rotation.rotatedVector(p));
    // Covers running short in the very first search and after two complete steps.
    for (int shrinkAfter : {0, 2}) {
        TreeFinder finder(target);
        finder.shrinkAfter = shrinkAfter; // from then on only two pairs survive
        QQuaternion r, live;
        QVector3D t, liveT;
        double error = -1;
        int iterations = -1;
        // A tolerance of 0 keeps the loop from converging before the finder runs short.
        EXPECT_FALSE(runRigidIcp(&finder, QQuaternion(), QVector3D(), source, target, 50, 0.0f, r, t, &error,
                                 &iterations, &live, &liveT));
        // Each step makes one search, so the number of completed steps equals the index of the
        // search that came up short.
        EXPECT_EQ(iterations, shrinkAfter);
        // Two pairs leave the turn about the line through them open. The loop has to stop before
        // solving from them, and what it returns must still be finite.
        EXPECT_TRUE(std::isfinite(t.x()) && std::isfinite(r.scalar())) << shrinkAfter;
        EXPECT_TRUE(std::isfinite(error));
        // Even after a failure the results equal the last live pose, so a caller showing progress
        // and one reading the result see the same transform.
        EXPECT_EQ(r, live);
        EXPECT_EQ(t, liveT);
    }
}

TEST(QuaternionAverage, MeanOfRotations)
{
    const QQuaternion q = QQuaternion::fromAxisAndAngle(1, 0, 0, 40);
    bool ok = false;
    // A plain component sum of q and -q would cancel to zero. The average must treat both signs as
    // one rotation, as a sum of outer products does.
    EXPECT_LT(rotationDistance(averageQuaternions({q, -q}, {1, 1}, &ok), q), 1e-5f);
    EXPECT_TRUE(ok);
    const QQuaternion a = QQuaternion::fromAxisAndAngle(0, 0, 1, 10), b = QQuaternion::fromAxisAndAngle(0, 0, 1, 30);
    EXPECT_LT(rotationDistance(averageQuaternions({a, b}, {1, 1}, &ok), QQuaternion::fromAxisAndAngle(0, 0, 1, 20)),
              1e-5f);
    const QQuaternion orthogonal(0, 1, 0, 0);
    // The identity and a half turn about x are orthogonal and equally weighted, so no single
    // rotation is the best mean. The call then reports failure and returns the identity.
    EXPECT_EQ(averageQuaternions({QQuaternion(), orthogonal}, {2, 2}, &ok), QQuaternion());
    EXPECT_FALSE(ok);
    averageQuaternions({}, {}, &ok);
    EXPECT_FALSE(ok);
    const QMatrix4x4 m = outerProduct4(QVector4D(1, 2, 3, 4), QVector4D(0, 1, 0, 2));
    // Rows come from the first vector and columns from the second: m(2, 3) = 3 * 2. With the
    // arguments swapped it would be 0 * 4 = 0.
    EXPECT_EQ(m(2, 3), 6.0f);
    EXPECT_EQ(m(3, 1), 4.0f);
}
