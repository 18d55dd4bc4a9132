// Rigid and similarity fits: known transforms are recovered, results agree
// with Eigen's Umeyama solver, and degenerate input is reported instead of
// producing a made-up rotation or a NaN scale.
#include "spatial/RigidFit.h"
#include "tests/spatial/SpatialTestData.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

QQuaternion randomRotation(unsigned seed)
{
    // Four normal draws have no preferred direction, so once normalised they give a rotation
    // without bias towards any axis, the same one for the same seed.
    std::mt19937 rng(seed);
    std::normal_distribution<float> g;
    return QQuaternion(g(rng), g(rng), g(rng), g(rng)).normalized();
}

// q and -q are the same rotation.
float fitRotationDistance(const QQuaternion& a, const QQuaternion& b)
{
    // Taking the smaller length makes the result independent of the sign the solver picks. For a
    // small angle between the rotations it is about half that angle in radians, so a limit of 0.01
    // allows roughly 1.1 degrees.
    return std::min((a - b).length(), (a + b).length());
}

void expectNearPoint(const QVector3D& a, const QVector3D& b, float tolerance)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

Eigen::Matrix3Xd toEigen(const QVector<QVector3D>& points)
{
    // One point per column, the layout Eigen's solver takes, and in double so that the reference
    // loses less to rounding than the fit under test.
    Eigen::Matrix3Xd m(3, points.size());
    for (int i = 0; i < points.size(); ++i)
        m.col(i) << points[i].x(), points[i].y(), points[i].z();
    return m;
}

} // namespace

TEST(RigidFit, RecoversKnownRotationAndShift)
{
    const QVector<QVector3D> source = randomPoints(20, 1);
    const QQuaternion quarterTurn = QQuaternion::fromAxisAndAngle(0, 0, 1, 90);
    // Scale 1 keeps the map rigid. The turn is applied before the shift, so a source point (1, 0,
    // 0) becomes (0, 1, 0) and then (1, 3, 3).
    const QVector<QVector3D> target = similarityTransformedPoints(source, quarterTurn, QVector3D(1, 2, 3), 1.0f);
    QQuaternion r;
    QVector3D t;
    bool unique = false;
    estimateRigidTransform(source, target, r, t, &unique);
    EXPECT_TRUE(unique);
    EXPECT_LT(fitRotationDistance(r, quarterTurn), 1e-5f);
    expectNearPoint(t, QVector3D(1, 2, 3), 1e-5f);
}

TEST(RigidFit, IdenticalListsGiveTheIdentity)
{
    const QVector<QVector3D> points = randomPoints(10, 2);
    QQuaternion r;
    // The shift and scale start away from the expected answer, so a fit that left them untouched
    // would fail.
    QVector3D t(9, 9, 9);
    float s = 0.0f;
    bool unique = false;
    estimateSimilarityTransform(points, points, r, t, s, &unique);
    EXPECT_TRUE(unique);
    EXPECT_LT(fitRotationDistance(r, QQuaternion()), 1e-5f);
    expectNearPoint(t, QVector3D(), 1e-5f);
    EXPECT_NEAR(s, 1.0f, 1e-6f);
}

TEST(RigidFit, SimilarityRecoversRandomTransformsAndAgreesWithUmeyama)
{
    for (unsigned seed = 0; seed < 10; ++seed) {
        const QVector<QVector3D> source = randomPoints(30, 100 + seed, 5.0f);
        const QQuaternion rotation = randomRotation(seed);
        // Over the ten seeds the scale runs from 0.3 to 3.9, covering both shrinking and growing.
        const float scale = 0.3f + seed * 0.4f;
        const QVector3D shift(seed * 1.5f, -2.0f, 0.25f * seed);
        QVector<QVector3D> target = similarityTransformedPoints(source, rotation, shift, scale);
        std::mt19937 rng(seed);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (QVector3D& p : target)
            p += QVector3D(noise(rng), noise(rng), noise(rng));

        QQuaternion r;
        QVector3D t;
        float s = 0.0f;
        bool unique = false;
        estimateSimilarityTransform(source, target, r, t, s, &unique);
        EXPECT_TRUE(unique);
        EXPECT_LT(fitRotationDistance(r, rotation), 0.01f) << seed;
        // The tolerance is relative, because a fixed one would be loose at 0.3 and tight at 3.9.
        EXPECT_NEAR(s, scale, 0.01f * scale) << seed;

        // Umeyama's scale is the least-squares one while this fit's is the
        // ratio of spreads: they agree only for noise-free data, so compare
        // the rotation here and the transform on exact data below.
        const Eigen::Matrix4d reference = Eigen::umeyama(toEigen(source), toEigen(target), true);
        // The upper block is the rotation times the scale, and its determinant is the cube of the
        // scale. A scale of 2 gives 8, whose cube root divides out and leaves the rotation alone.
        const Eigen::Matrix3d rotationPart =
            reference.block<3, 3>(0, 0) / std::cbrt(reference.block<3, 3>(0, 0).determinant());
        const QMatrix3x3 fitted = r.toRotationMatrix();
        // Both solvers see the same noisy points, so their rotations may be compared far more
        // closely than either could be with the rotation that made the data.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(fitted(a, b), rotationPart(a, b), 1e-4) << seed;

        const QVector<QVector3D> exact = similarityTransformedPoints(source, rotation, shift, scale);
        estimateSimilarityTransform(source, exact, r, t, s, &unique);
        const Eigen::Matrix4d exactReference = Eigen::umeyama(toEigen(source), toEigen(exact), true);
        const double eigenScale = std::cbrt(exactReference.block<3, 3>(0, 0).determinant());
        EXPECT_NEAR(s, eigenScale, 1e-4 * eigenScale) << seed;
        expectNearPoint(t, QVector3D(exactReference(0, 3), exactReference(1, 3), exactReference(2, 3)), 2e-4f);
    }
}

TEST(RigidFit, WeightedFitIgnoresZeroWeightPairs)
{
    const QVector<QVector3D> source = randomPoints(12, 7);
    const QQuaternion rotation = randomRotation(7);
    QVector<QVector3D> target = similarityTransformedPoints(source, rotation, QVector3D(0, 1, 0), 1.0f);
    // The fit can still return the exact transform only if this pair enters neither the centroids
    // nor the rotation.
    target[3] = QVector3D(100, -50, 30); // an outlier that carries no weight
    QVector<float> weights(12, 1.0f);
    weights[3] = 0.0f;
    // A pair that lies on the true transform cannot pull the result away, however heavy it is, so
    // unequal weights leave the expected answer unchanged.
    weights[5] = 3.0f;
    QQuaternion r;
    QVector3D t;
    bool unique = false;
    estimateWeightedRigidTransform(source, target, weights, r, t, &unique);
    EXPECT_TRUE(unique);
    EXPECT_LT(fitRotationDistance(r, rotation), 1e-5f);
    expectNearPoint(t, QVector3D(0, 1, 0), 1e-5f);
}

TEST(RigidFit, DegenerateInputIsReportedWithFiniteResults)
{
    const QQuaternion turn = QQuaternion::fromAxisAndAngle(1, 1, 0, 40);
    QVector<QVector3D> line;
    // The points step by (3, 1, 2) from a start far from the origin, so turning about the line is
    // undetermined, while the large coordinates add rounding that could pass for spread across it.
    for (int i = 0; i < 5; ++i)
        line.append(QVector3D(100.0f + i * 3.0f, 200.0f + i * 1.0f, -50.0f + i * 2.0f));
    const QVector<QVector3D> spread = randomPoints(6, 3);
    struct Case
    {
        const char* name;
        QVector<QVector3D> source;
        QVector<QVector3D> target;
    } cases[] = {
        {"no pairs", {}, {}},
        {"one pair", {QVector3D(1, 2, 3)}, {QVector3D(4, 4, 4)}},
        {"coincident source, spread target", QVector<QVector3D>(6, QVector3D(1, 1, 1)), spread},
        {"coincident both", QVector<QVector3D>(6, QVector3D(1, 1, 1)), QVector<QVector3D>(6, QVector3D(0, 2, 0))},
        {"collinear, far from the origin", line, similarityTransformedPoints(line, turn, QVector3D(5, 0, 0), 2.0f)},
        {"two pairs", {QVector3D(0, 0, 0), QVector3D(1, 0, 0)}, {QVector3D(0, 0, 0), QVector3D(0, 1, 0)}},
    };
    for (const Case& c : cases) {
        QQuaternion r;
        QVector3D t;
        // The scale and the flag start with values that the checks below do not expect as results,
        // so the flag has to be actively cleared.
        float s = -1.0f;
        bool unique = true;
        estimateSimilarityTransform(c.source, c.target, r, t, s, &unique);
        EXPECT_FALSE(unique) << c.name;
        // Coincident source points have no spread, and a scale formed as a ratio of spreads would
        // divide by zero.
        EXPECT_TRUE(std::isfinite(s)) << c.name;
        EXPECT_TRUE(std::isfinite(t.x()) && std::isfinite(t.y()) && std::isfinite(t.z())) << c.name;
        EXPECT_NEAR(r.length(), 1.0f, 1e-5f) << c.name;
        // The first fit has just cleared the flag, so it is set again; otherwise the second fit
        // would pass without reporting anything.
        unique = true;
        estimateRigidTransform(c.source, c.target, r, t, &unique);
        EXPECT_FALSE(unique) << c.name;
        EXPECT_TRUE(std::isfinite(t.x()) && std::isfinite(t.y()) && std::isfinite(t.z())) << c.name;
    }
}

TEST(RigidFit, SinglePairIsATranslation)
{
    // Starts as a half turn about x, so the identity expected below must have been written by the
    // fit. The shift is then simply the difference of the two points, (3, 2, 1).
    QQuaternion r(0, 1, 0, 0);
    QVector3D t;
    bool unique = true;
    estimateRigidTransform({QVector3D(1, 2, 3)}, {QVector3D(4, 4, 4)}, r, t, &unique);
    EXPECT_FALSE(unique);
    EXPECT_EQ(r, QQuaternion());
    expectNearPoint(t, QVector3D(3, 2, 1), 1e-6f);
}

TEST(RigidFit, CollinearRotationStillMapsTheLine)
{
    const QVector<QVector3D> source{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(3, 0, 0)};
    const QVector<QVector3D> target{QVector3D(0, 0, 0), QVector3D(0, 1, 0), QVector3D(0, 3, 0)};
    QQuaternion r;
    QVector3D t;
    bool unique = true;
    estimateRigidTransform(source, target, r, t, &unique);
    EXPECT_FALSE(unique);
    // Many rotations take the x axis to the y axis, differing by a turn about the line, so the
    // mapped points are compared and not the quaternion.
    for (int i = 0; i < 3; ++i)
        expectNearPoint(r.rotatedVector(source[i]) + t, target[i], 1e-5f);
}

TEST(RigidFit, ZeroTotalWeightIsReported)
{
    const QVector<QVector3D> points = randomPoints(5, 4);
    QQuaternion r;
    QVector3D t;
    bool unique = true;
    // Dividing by a total weight of 0 would make the centroids NaN, so the fit has to notice this
    // case first.
    estimateWeightedRigidTransform(points, points, QVector<float>(5, 0.0f), r, t, &unique);
    EXPECT_FALSE(unique);
    EXPECT_TRUE(std::isfinite(t.x()));
}

TEST(RigidFit, NonFiniteInputIsReported)
{
    QVector<QVector3D> points = randomPoints(5, 5);
    QVector<QVector3D> target = points;
    // A single NaN spreads through the sums into the centroid and the whole rotation, so one bad
    // coordinate must be enough to report the fit as not unique and return the identity.
    target[2].setY(std::nanf(""));
    QQuaternion r;
    QVector3D t;
    bool unique = true;
    estimateRigidTransform(points, target, r, t, &unique);
    EXPECT_FALSE(unique);
    EXPECT_EQ(r, QQuaternion());
}

TEST(SymmetricEigen4, DecomposesAKnownMatrix)
{
    // Q diag(-1, 0.5, 2, 7) Q^T with Q a rotation about z by 30 degrees in
    // the (0, 1) plane of R^4.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double Q[4][4] = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Listed in ascending order, the order in which the solver must return them, since values are
    // compared slot by slot. They are distinct, so each eigenvector is fixed up to its sign.
    const double lambda[4] = {-1, 0.5, 2, 7};
    QMatrix4x4 A;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += Q[r][k] * lambda[k] * Q[col][k];
            // Entry (0, 0) is 0.75 * -1 + 0.25 * 0.5 = -0.625. The turn mixes just the first two
            // axes, so 2 and 7 stay on the diagonal.
            A(r, col) = float(sum);
        }
    QMatrix4x4 vectors;
    QVector4D values;
    ASSERT_EQ(symmetricEigen4(A, vectors, values), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(values[k], lambda[k], 1e-5);
        // Column k is the k-th column of Q up to sign.
        const float dot =
            vectors(0, k) * Q[0][k] + vectors(1, k) * Q[1][k] + vectors(2, k) * Q[2][k] + vectors(3, k) * Q[3][k];
        // Both columns have unit length, so a product of 1 or -1 means they are parallel; a wrong
        // column would give a smaller value.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
    }
}
