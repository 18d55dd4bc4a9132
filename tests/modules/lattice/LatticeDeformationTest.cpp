/*
 * Compares the lattice deformation, which moves points by the weighted displacements of nearby
 * reference vertices, with a slow calculation made here from the falloff formula. The tests begin
 * with the weighting kernel alone, go on to the nearest-k form with its edge cases, progress
 * reports, cancelling and threads, and end with the forms that take listed vertices or a radius.
 * Clouds come from fixed seeds, and an original cloud and its deformed counterpart correspond
 * index by index. Exact equality is demanded where the arithmetic allows it, a small tolerance
 * elsewhere.
 */
#include "modules/lattice/LatticeDeformation.h"
#include "modules/lattice/LatticeFalloffKernel.h"
#include "services/progress/ProgressNotifier.h"
#include "services/threads/CancelToken.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"
#include "tests/modules/lattice/LatticeTestMeshes.h"
#include "tests/wrapping/ProgressRecorder.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

using VelmPlugin::computeLatticeDeformation;
using VelmPlugin::LatticeFalloffKernel;

namespace {

// The falloff written out from its definition, t = d² / R².
double falloff(double d2, double r2)
{
    // R² is 0 when all the neighbours taken coincide with the point. Dividing would give 0 / 0, a
    // NaN that spreads into the sum, so each of them weighs one instead.
    if (r2 == 0.0)
        return 1.0;
    const double t = d2 / r2;
    // At t = 1 the terms leave 1 - 2.444444 + 1.888889 - 0.444444 = 0.000001, so even the farthest
    // neighbour keeps a positive weight and a sum of weights is never zero. Halfway, at t = 0.5,
    // the weight is about 0.1944.
    return 1.0 - 2.444444 * t + 1.888889 * t * t - 0.444444 * t * t * t;
}

// Brute force: sort every reference vertex by distance, take the k nearest,
// weight them with the falloff over the farthest one's squared distance.
QVector<QVector3D> bruteForce(const QVector<QVector3D>& points, const QVector<QVector3D>& original,
                              const QVector<QVector3D>& deformed, int k)
{
    QVector<QVector3D> result;
    for (const QVector3D& p : points) {
        QVector<int> order(original.size());
        std::iota(order.begin(), order.end(), 0);
        auto d2 = [&](int i) { return double((original[i] - p).lengthSquared()); };
        std::sort(order.begin(), order.end(), [&](int a, int b) { return d2(a) < d2(b); });
        // A k above the number of reference vertices takes them all. At least one must remain,
        // because order.back() is read next.
        order.resize(std::min(k, order.size()));
        // The order is ascending, so the last index kept is the farthest neighbour and its squared
        // distance is R².
        const double r2 = d2(order.back());
        double sum = 0;
        QVector3D move;
        // The total has to be known before the displacements are added, since each weight is
        // divided by it. The shares then add up to one, whatever the scale of the weights.
        for (int i : order)
            sum += falloff(d2(i), r2);
        for (int i : order)
            move += (deformed[i] - original[i]) * float(falloff(d2(i), r2) / sum);
        result.append(p + move);
    }
    return result;
}

// Makes the deformed counterpart of a cloud. The points come in by value, so the caller's original
// stays as it was, and each coordinate shifts by at most amount. The same seed and size give the
// same offsets again.
QVector<QVector3D> displaced(QVector<QVector3D> points, unsigned seed, float amount)
{
    const QVector<QVector3D> offsets = LatticeTest::randomPoints(points.size(), seed, amount);
    for (int i = 0; i < points.size(); ++i)
        points[i] += offsets[i];
    return points;
}

// A size mismatch ends this helper before any index is used, but not the test that called it.
void expectNear(const QVector<QVector3D>& actual, const QVector<QVector3D>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_LT((actual[i] - expected[i]).length(), tolerance) << "point " << i;
}

} // namespace

TEST(LatticeFalloffKernel, FallsFromOneToJustAboveZeroAndStaysPositive)
{
    LatticeFalloffKernel kernel;
    kernel.setRadiusSquared(2.5);
    EXPECT_DOUBLE_EQ(kernel.weight(0.0), 1.0);
    EXPECT_NEAR(kernel.weight(2.5), 0.000001, 1e-9);
    // Starts above the largest possible weight, so the first comparison in the loop holds.
    double previous = 2.0;
    for (int step = 0; step <= 1000; ++step) {
        const double d2 = 2.5 * step / 1000.0;
        const double w = kernel.weight(d2);
        EXPECT_NEAR(w, falloff(d2, 2.5), 1e-12);
        // The limit lies just under the 0.000001 reached at the full radius, which leaves room for
        // rounding but not for a weight of zero.
        EXPECT_GT(w, 0.00000099) << d2;
        EXPECT_LE(w, previous) << d2;
        previous = w;
    }
}

TEST(LatticeFalloffKernel, ZeroRadiusWeighsEverythingOne)
{
    LatticeFalloffKernel kernel;
    // A real radius is set first, so the zero radius has to clear coefficients that are already in
    // use. A kernel that merely skipped the update would keep those of 3.0 and fail below.
    kernel.setRadiusSquared(3.0);
    kernel.setRadiusSquared(0.0);
    EXPECT_EQ(kernel.c1, 0.0);
    EXPECT_EQ(kernel.c2, 0.0);
    EXPECT_EQ(kernel.c3, 0.0);
    for (double d2 : {0.0, 1.0, 100.0})
        EXPECT_EQ(kernel.weight(d2), 1.0);
}

TEST(LatticeDeformation, MatchesBruteForceNearestNeighbours)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(300, 1);
    const QVector<QVector3D> deformed = displaced(original, 2, 0.2f);
    // The points spread to 1.5 while the reference cloud ends at 1, so some lie outside it and
    // have their neighbours on one side only.
    const QVector<QVector3D> points = LatticeTest::randomPoints(400, 3, 1.5f);
    // 1000 is more than there are reference vertices: all of them take part.
    for (int k : {1, 2, 4, 9, 1000}) {
        // Failures inside expectNear carry that helper's location, so the trace is what tells
        // which k they belong to.
        SCOPED_TRACE(k);
        expectNear(computeLatticeDeformation(points, original, deformed, k, nullptr),
                   bruteForce(points, original, deformed, k), 1e-5f);
    }
}

TEST(LatticeDeformation, OneNeighbourMovesByExactlyItsDisplacementEvenFarAway)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(200, 4);
    const QVector<QVector3D> deformed = displaced(original, 5, 0.3f);
    QVector<QVector3D> points = LatticeTest::randomPoints(100, 6);
    points.append(QVector3D(500, -300, 80));
    // With k = 1 the only neighbour is also the farthest, so its falloff is about 0.000001.
    // Divided by the sum, which is that same number, it becomes a share of exactly 1, and distance
    // no longer matters even for the point at (500, -300, 80).
    const QVector<QVector3D> result = computeLatticeDeformation(points, original, deformed, 1, nullptr);
    for (int i = 0; i < points.size(); ++i) {
        int nearest = 0;
        for (int j = 1; j < original.size(); ++j)
            if ((original[j] - points[i]).lengthSquared() < (original[nearest] - points[i]).lengthSquared())
                nearest = j;
        EXPECT_EQ(result[i], points[i] + (deformed[nearest] - original[nearest])) << i;
    }
}

TEST(LatticeDeformation, UniformDisplacementMovesEveryPointByIt)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(500, 7);
    const QVector3D shift(0.25f, -1.5f, 3.0f);
    QVector<QVector3D> deformed = original;
    for (QVector3D& v : deformed)
        v += shift;
    const QVector<QVector3D> points = LatticeTest::randomPoints(300, 8, 2.0f);
    for (int k : {1, 4, 50}) {
        SCOPED_TRACE(k);
        // The shares add up to one, so equal displacements average to the same displacement for
        // any k. Only rounding is left, hence the tolerance.
        const QVector<QVector3D> result = computeLatticeDeformation(points, original, deformed, k, nullptr);
        for (int i = 0; i < points.size(); ++i)
            EXPECT_LT((result[i] - (points[i] + shift)).length(), 1e-5f) << i;
    }
}

TEST(LatticeDeformation, UndeformedReferenceLeavesPointsWhereTheyAre)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(100, 9);
    const QVector<QVector3D> points = LatticeTest::randomPoints(100, 10);
    // Passing the original cloud as its own deformed form makes every displacement zero. Weighted
    // zeros add nothing, so the points must come back exactly equal.
    EXPECT_EQ(computeLatticeDeformation(points, original, original, 4, nullptr), points);
}

TEST(LatticeDeformation, EquidistantAndCoincidentNeighboursShareTheWeightEqually)
{
    const QVector<QVector3D> original = {{-1, 0, 0}, {1, 0, 0}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    const QVector<QVector3D> deformed = {{-1, 2, 0}, {1, 0, 4}, {6, 5, 5}, {5, 8, 5}, {5, 5, 2}};
    // Midway between the first two (the farthest keeps a weight of 1e-6,
    // not 0); on the three coincident ones (R² = 0: the plain mean).
    const QVector<QVector3D> points = {{0, 0, 0}, {5, 5, 5}};
    // For the point at the origin both neighbours lie at d² = 1 = R² and weigh the same, so the
    // displacements (0, 2, 0) and (0, 0, 4) average to (0, 1, 2).
    const QVector<QVector3D> k2 = computeLatticeDeformation(points, original, deformed, 2, nullptr);
    // For the point at (5, 5, 5) the displacements (1, 0, 0), (0, 3, 0) and (0, 0, -3) average to
    // (1/3, 1, -1). The other two results go unchecked, since they depend on which of the
    // coincident vertices is picked.
    const QVector<QVector3D> k3 = computeLatticeDeformation(points, original, deformed, 3, nullptr);
    EXPECT_LT((k2[0] - QVector3D(0, 1, 2)).length(), 1e-6f);
    EXPECT_LT((k3[1] - QVector3D(5 + 1.0f / 3, 6, 4)).length(), 1e-5f);
}

TEST(LatticeDeformation, EmptyInputsAndARefusedReferenceLeaveThePointsAndStillReportRangeAndEnd)
{
    struct Case
    {
        const char* name;
        QVector<QVector3D> points, original, deformed;
    };
    const QVector<QVector3D> some = LatticeTest::randomPoints(20, 11);
    const QVector<QVector3D> cases[][3] = {
        {{}, some, displaced(some, 12, 1.0f)},
        {some, {}, {}},
        // Fewer deformed reference vertices than original ones: refused, never read past.
        {some, some, displaced(some, 13, 1.0f).mid(0, 5)},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, made before the call, so that it holds the reports of
        // this run alone.
        ProgressRecorder progress;
        EXPECT_EQ(computeLatticeDeformation(c[0], c[1], c[2], 4, nullptr), c[0]);
        const QVector<ProgressRecord>& records = progress.all();
        // Just the range and the end: no percent is reported when nothing is computed. The
        // assertion also protects the indexing below.
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[0].kind, ProgressRecord::Range);
        EXPECT_EQ(records[0].text, "Lattice deformation...");
        EXPECT_EQ(records[0].a, 0);
        EXPECT_EQ(records[0].b, 100);
        EXPECT_EQ(records[1].kind, ProgressRecord::Finished);
    }
}

TEST(LatticeDeformation, ReportsEachPercentOnceBetweenRangeAndEnd)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(30, 14);
    // The last count runs on a team of threads.
    for (int count : {250, 40, 20000}) {
        SCOPED_TRACE(count);
        ProgressRecorder progress;
        computeLatticeDeformation(LatticeTest::randomPoints(count, 15), original, displaced(original, 16, 0.1f), 4,
                                  nullptr);
        // Sequentially: after point i, i * 100 / count when that changed (0 never).
        QVector<int> expected;
        // With 40 points the values go 2, 5, 7, 10 and so on up to 97, since one point is worth
        // more than a percent. With 250 the first value is 1, after point 3. As i stays below
        // count, 100 never appears.
        for (int i = 0, last = 0; i < count; ++i)
            if (i * 100 / count != last)
                expected.append(last = i * 100 / count);
        // The order counts too: on a team of threads the percents must still come out ascending
        // and without repeats.
        EXPECT_EQ(progress.values(), expected);
        EXPECT_EQ(progress.all().first().kind, ProgressRecord::Range);
        EXPECT_EQ(progress.all().last().kind, ProgressRecord::Finished);
    }
}

// Cancelled from inside the run, as its tenth percent is reported: a run of 1000 points
// (one thread) reports it right after point 100, so points 0 to 100 have moved and no
// later point does, no later percent is reported, and the end still is.
TEST(LatticeDeformation, ACancelDuringTheRunMovesNoFurtherPoint)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(30, 20);
    const QVector<QVector3D> points = LatticeTest::randomPoints(1000, 21);
    const QVector<QVector3D> deformed = displaced(original, 22, 0.1f);
    // The uncancelled run supplies the moved positions to compare with. It comes before the
    // recorder is made, so its percents are not mixed into the list checked at the end.
    const QVector<QVector3D> whole = computeLatticeDeformation(points, original, deformed, 4, nullptr);
    Velm::CancelToken cancel;
    ProgressRecorder progress;
    // Connected without a receiver object, the lambda runs directly inside the emit. The flag is
    // therefore set before the computation goes on to the next point, which makes the cut after
    // point 100 predictable.
    const QMetaObject::Connection atTenPercent =
        QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, [&cancel](QString, int value) {
            if (value == 10)
                cancel.cancel();
        });
    const QVector<QVector3D> result = computeLatticeDeformation(points, original, deformed, 4, nullptr, cancel);
    // The lambda refers to the local cancel token and must not outlive this test.
    QObject::disconnect(atTenPercent);

    ASSERT_EQ(result.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        // A point that the full run left in place could not show whether the cancelled run had
        // reached it.
        ASSERT_NE(whole[i], points[i]) << "point " << i;
        EXPECT_EQ(result[i], i <= 100 ? whole[i] : points[i]) << "point " << i;
    }
    EXPECT_EQ(progress.values(), QVector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(progress.all().last().kind, ProgressRecord::Finished);
}

TEST(LatticeDeformation, ResultDoesNotDependOnThreadsOrOnWhoBuiltTheTree)
{
    const QVector<QVector3D> original = LatticeTest::randomPoints(2000, 17);
    const QVector<QVector3D> deformed = displaced(original, 18, 0.2f);
    // Enough points to run on a team of threads.
    const QVector<QVector3D> points = LatticeTest::randomPoints(20000, 19, 1.2f);
    // The OpenMP thread count outlives the test, so it is kept here and put back after the last
    // run.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const QVector<QVector3D> serial = computeLatticeDeformation(points, original, deformed, 6, nullptr);
    omp_set_num_threads(4);
    const QVector<QVector3D> parallel = computeLatticeDeformation(points, original, deformed, 6, nullptr);
    // The tree is built over the same original cloud that is passed with it, because its indices
    // have to match. The test keeps ownership and lends a plain pointer.
    std::unique_ptr<KDTree::NodeBase> tree(KDTree::buildTree(original, 50));
    const QVector<QVector3D> withTree = computeLatticeDeformation(points, original, deformed, 6, tree.get());
    omp_set_num_threads(threads);
    // Exact equality, without a tolerance: neither the split among threads nor the origin of the
    // tree may change even the rounding.
    EXPECT_EQ(parallel, serial);
    EXPECT_EQ(withTree, serial);
}

TEST(LatticeDeformationForIndices, ListedVerticesFollowTheirUnlistedNeighbours)
{
    QVector<QVector3D> vertices = LatticeTest::randomPoints(200, 20);
    const QVector<QVector3D> deformed = displaced(vertices, 21, 0.2f);
    // Of 200 vertices, 199 is the last valid index, while -1 and 400 lie outside and must be
    // passed over without harm.
    const QVector<int> listed = {3, 50, 199, -1, 400};
    const QVector<QVector3D> result =
        VelmPlugin::computeLatticeDeformationForIndices(vertices, deformed, listed, 3, nullptr);
    QVector<QVector3D> unlistedOriginal, unlistedDeformed;
    for (int v = 0; v < vertices.size(); ++v)
        if (!listed.contains(v)) {
            unlistedOriginal.append(vertices[v]);
            unlistedDeformed.append(deformed[v]);
            // Unlisted vertices are the reference and come back exactly as deformed. Only the
            // listed ones are recomputed.
            EXPECT_EQ(result[v], deformed[v]);
        }
    // The expected position is built from the unlisted vertices alone, so a listed vertex that
    // took part as a neighbour, even of itself, would show up here.
    for (int v : {3, 50, 199})
        EXPECT_LT((result[v] - bruteForce({vertices[v]}, unlistedOriginal, unlistedDeformed, 3)[0]).length(), 1e-5f);
}

TEST(LatticeDeformationInRadius, MovesByTheNeighboursStrictlyInsideTheRadius)
{
    const QVector<QVector3D> original = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    const QVector<QVector3D> deformed = {{0, 1, 0}, {1, 0, 1}, {3, 5, 5}};
    const QVector<QVector3D> points = {{0.5f, 0, 0}, {10, 0, 0}};
    // For the point at x = 0.5 the vertex at x = 3 has d² = 6.25, beyond R² = 4, and does not
    // count. The displacements (0, 1, 0) and (0, 0, 1) of the other two average to (0, 0.5, 0.5).
    const QVector<QVector3D> result =
        VelmPlugin::computeLatticeDeformationInRadius(points, original, deformed, 2.0, nullptr);
    // Both near vertices at d² = 0.25 of R² = 4: equal weights; the far point finds none.
    EXPECT_LT((result[0] - QVector3D(0.5f, 0.5f, 0.5f)).length(), 1e-5f);
    EXPECT_EQ(result[1], points[1]);
    EXPECT_EQ(VelmPlugin::computeLatticeDeformationInRadius(points, original, deformed, 0.0, nullptr), points);
}
