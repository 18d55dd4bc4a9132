/*
 * Checks the residual functors of the wrapping energy, which take constant data, variables and an
 * output array and run on plain doubles as well as dual numbers. Derivatives from dual numbers are
 * compared with finite differences on random input. The residuals themselves are compared with
 * values worked out by hand and, for the control point, with a separate computation in Qt's
 * quaternions. A node takes six variables, translation first and then rotation.
 */
#include "wrapping/EnergyTerms.h"
#include "optimization/DualNumber.h"

#include <QQuaternion>
#include <QVector3D>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Dual = DualNumber<double>;

// Residuals and the dual-number Jacobian of one functor, column by column,
// checked against central finite differences of the plain evaluation.
template <typename F>
void expectJacobianMatchesFiniteDifferences(const F& functor, const std::vector<double>& data,
                                            const std::vector<double>& variables, int residualCount)
{
    const int n = int(variables.size());
    for (int column = 0; column < n; ++column) {
        std::vector<Dual> dual(variables.begin(), variables.end());
        // Seeding a single variable with derivative 1 makes the derivative of each residual its
        // partial by that variable, so one evaluation yields one column of the Jacobian.
        dual[column].derivative = 1.0;
        std::vector<Dual> dualResiduals(residualCount);
        functor(data.data(), dual.data(), dualResiduals.data());

        const double h = 1e-6;
        std::vector<double> plus = variables, minus = variables;
        plus[column] += h;
        minus[column] -= h;
        std::vector<double> rp(residualCount), rm(residualCount);
        functor(data.data(), plus.data(), rp.data());
        functor(data.data(), minus.data(), rm.data());
        for (int i = 0; i < residualCount; ++i) {
            // The central difference cancels the first error term, leaving one of order h squared
            // plus rounding.
            const double fd = (rp[i] - rm[i]) / (2 * h);
            // The tolerance grows with the derivative: at fd = 50 it is 5.1e-5, near zero 1e-6.
            EXPECT_NEAR(dualResiduals[i].derivative, fd, 1e-6 * (1 + std::fabs(fd)))
                << "residual " << i << " column " << column;
        }
    }
}

std::vector<double> randomValues(std::mt19937& rng, int count, double range)
{
    std::uniform_real_distribution<double> uni(-range, range);
    std::vector<double> v(count);
    for (double& x : v)
        x = uni(rng);
    return v;
}

// (w, g) records whose weights sum to 1.
std::vector<double> influenceRecords(std::mt19937& rng, int k)
{
    std::vector<double> records = randomValues(rng, 4 * k, 1.0);
    double sum = 0;
    for (int j = 0; j < k; ++j) {
        // Weights are made at least 0.1 before dividing, so the sum cannot come near zero. Random
        // -0.3 and 0.5 turn into 0.4 and 0.6, which already sum to 1.
        records[4 * j] = 0.1 + std::fabs(records[4 * j]);
        sum += records[4 * j];
    }
    for (int j = 0; j < k; ++j)
        records[4 * j] /= sum;
    return records;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(EnergyTerms, DualNumberJacobiansMatchFiniteDifferences)
{
    std::mt19937 rng(11);
    for (int k : {1, 3, 8}) {
        // Variables are in the order of the influence records, six for each of the k nodes.
        const std::vector<double> vars = randomValues(rng, 6 * k, 0.7);
        const std::vector<double> records = influenceRecords(rng, k);

        EmbeddedDeformation::FittingPointToPointFunctor p2p;
        p2p.nodeCount = k;
        p2p.weight = 0.3f;
        // The constant points come before the influence records: six numbers for two points here,
        // nine where a normal follows them. The last argument is the number of residuals, so the
        // combined functor has 4, three for the point and one for the plane.
        expectJacobianMatchesFiniteDifferences(p2p, concat(randomValues(rng, 6, 1.0), records), vars, 3);

        EmbeddedDeformation::FittingPointToPlaneFunctor plane;
        plane.nodeCount = k;
        plane.weight = 2.0f;
        expectJacobianMatchesFiniteDifferences(plane, concat(randomValues(rng, 9, 1.0), records), vars, 1);

        Wrapping::FittingPointToPointPointToPlaneFunctor pair;
        pair.nodeCount = k;
        pair.point2PointWeight = 0.1f;
        pair.point2PlaneWeight = 1.0f;
        expectJacobianMatchesFiniteDifferences(pair, concat(randomValues(rng, 9, 1.0), records), vars, 4);

        Wrapping::FittingPointToPointOnTriangleFunctor control;
        control.nodeCount = k;
        control.weight = 10.0f;
        // Twelve numbers for three corners and the target, then six per node: three weights and
        // the node position. The weights are left random, since the derivatives must agree
        // whatever they sum to.
        expectJacobianMatchesFiniteDifferences(control, randomValues(rng, 12 + 6 * k, 1.0), vars, 3);
    }
    EmbeddedDeformation::SmoothFunctor smooth;
    smooth.weight = 0.7f;
    // Nine variables: translation and rotation of node j, then the translation of node k. The data
    // are the rest positions of the two nodes.
    expectJacobianMatchesFiniteDifferences(smooth, randomValues(rng, 6, 1.0), randomValues(rng, 9, 0.7), 3);
}

TEST(EnergyTerms, ZeroVariablesGiveWeightedRestOffsets)
{
    const std::vector<double> p{0.5, 1, -1}, q{1, 3, 0}, m{0, 0.6, 0.8};
    // Weights 0.25 and 0.75 sum to 1, so zero variables leave the point at p wherever the nodes
    // are.
    const std::vector<double> records{0.25, 1, 1, 1, 0.75, -2, 0, 3};
    const std::vector<double> zero(12, 0.0);

    Wrapping::FittingPointToPointPointToPlaneFunctor pair;
    pair.nodeCount = 2;
    pair.point2PointWeight = 0.5f;
    pair.point2PlaneWeight = 2.0f;
    double r[4];
    pair(concat(concat(concat(p, q), m), records).data(), zero.data(), r);
    EXPECT_DOUBLE_EQ(r[0], 0.5 * (0.5 - 1));
    EXPECT_DOUBLE_EQ(r[1], 0.5 * (1 - 3));
    EXPECT_DOUBLE_EQ(r[2], 0.5 * (-1 - 0));
    // p - q is (-0.5, -2, -1); its product with m is -1.2 - 0.8 = -2, and weight 2 makes it -4.
    EXPECT_NEAR(r[3], 2.0 * (0.6 * -2 + 0.8 * -1), 1e-12);

    // Control point: u_a p_a + u_b p_b + u_c p_c - q with one node of weight 1.
    Wrapping::FittingPointToPointOnTriangleFunctor control;
    control.nodeCount = 1;
    control.weight = 10.0f;
    // The corner weights 0.2, 0.3 and 0.5 blend the corners to (0.3, 0.5, 0). Less the target and
    // times 10 this gives 1, 3 and -5. The node at (9, 9, 9) must cancel out, as it neither moves
    // nor turns.
    const std::vector<double> data{0, 0, 0, 1, 0, 0, 0, 1, 0, 0.2, 0.2, 0.5, 0.2, 0.3, 0.5, 9, 9, 9};
    double c[3];
    control(data.data(), zero.data(), c);
    EXPECT_NEAR(c[0], 10 * (0.3 - 0.2), 1e-12);
    EXPECT_NEAR(c[1], 10 * (0.5 - 0.2), 1e-12);
    EXPECT_NEAR(c[2], 10 * (0.0 - 0.5), 1e-12);
}

TEST(EnergyTerms, SmoothResidualFollowsTranslationsWithOppositeSigns)
{
    EmbeddedDeformation::SmoothFunctor smooth;
    smooth.weight = 0.5f;
    // The nodes rest at (0, 0, 0) and (1, 2, 3). The residual is where node j predicts node k,
    // minus where node k is, hence the opposite signs below.
    const std::vector<double> data{0, 0, 0, 1, 2, 3};
    std::vector<double> vars(9, 0.0);
    double r[3];
    smooth(data.data(), vars.data(), r);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.0);
    vars[6] = 1.0; // node k moves by +1 in x
    smooth(data.data(), vars.data(), r);
    EXPECT_DOUBLE_EQ(r[0], -0.5);
    vars[6] = 0.0;
    vars[1] = 2.0; // node j moves by +2 in y
    smooth(data.data(), vars.data(), r);
    EXPECT_DOUBLE_EQ(r[1], 1.0);

    // A pure rotation of node j predicts g_k rotated about g_j: a quarter turn about z.
    std::fill(vars.begin(), vars.end(), 0.0);
    // The quarter turn needs tan(90° / 4) = tan(pi / 8) as the z parameter of node j. It carries
    // (1, 2, 3) to (-2, 1, 3), and taking (1, 2, 3) away leaves (-3, -1, 0) before the weight.
    vars[5] = std::tan(M_PI / 8);
    smooth(data.data(), vars.data(), r);
    EXPECT_NEAR(r[0], 0.5 * (-2 - 1), 1e-12);
    EXPECT_NEAR(r[1], 0.5 * (1 - 2), 1e-12);
    EXPECT_NEAR(r[2], 0.0, 1e-12);
}

TEST(EnergyTerms, ControlPointMatchesBarycentricBlendOfDeformedCorners)
{
    // Two nodes; corner a follows node 0 only, b both, c node 1 only.
    const double g0[3] = {0, 0, 0}, g1[3] = {1, 1, 0};
    const double pa[3] = {0.2, 0, 0}, pb[3] = {0.5, 0.5, 0.1}, pc[3] = {1, 0.8, 0};
    const double ua = 0.2, ub = 0.3, uc = 0.5;
    const double wb0 = 0.4, wb1 = 0.6;
    std::vector<double> data{pa[0], pa[1], pa[2], pb[0], pb[1], pb[2], pc[0], pc[1], pc[2], 0.1, 0.2, 0.3};
    // Each node record holds the corner weight times the node weight for a, b and c. A corner that
    // does not follow the node gets 0 there, and the six products together sum to 1.
    data.insert(data.end(), {ua * 1.0, ub * wb0, 0.0, g0[0], g0[1], g0[2]});
    data.insert(data.end(), {0.0, ub * wb1, uc * 1.0, g1[0], g1[1], g1[2]});
    const std::vector<double> vars{0.1, -0.2, 0.05, 0.1, 0.2, -0.1, -0.3, 0.0, 0.2, -0.2, 0.1, 0.3};
    Wrapping::FittingPointToPointOnTriangleFunctor control;
    control.nodeCount = 2;
    control.weight = 2.0f;
    double r[3];
    control(data.data(), vars.data(), r);

    // Independent truth with Qt's quaternions.
    auto transform = [&](int n, const double* p) {
        const double* v = vars.data() + 6 * n;
        const QVector3D rv{float(v[3]), float(v[4]), float(v[5])};
        // With s the squared length of the parameters, this scalar part and the vector part below
        // form a unit quaternion. At s = 1 the scalar part is 0, a half turn.
        const float s = QVector3D::dotProduct(rv, rv);
        const QQuaternion q((1 - s) / (1 + s), rv * (2 / (1 + s)));
        const QVector3D g = n == 0 ? QVector3D(float(g0[0]), float(g0[1]), float(g0[2])) : QVector3D(1, 1, 0);
        return q.rotatedVector(QVector3D(float(p[0]), float(p[1]), float(p[2])) - g) + g
               + QVector3D(float(v[0]), float(v[1]), float(v[2]));
    };
    // The wanted point is already subtracted here, so only the functor's weight of 2 is left to
    // apply below.
    const QVector3D target = float(ua) * transform(0, pa)
                             + float(ub) * (float(wb0) * transform(0, pb) + float(wb1) * transform(1, pb))
                             + float(uc) * transform(1, pc) - QVector3D(0.1f, 0.2f, 0.3f);
    // The tolerance is wider than in the hand-worked tests because the comparison value is
    // computed in floats.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r[c], 2.0 * target[c], 1e-5);
}

TEST(EnergyTerms, PlaneResidualVanishesForTangentDisplacement)
{
    Wrapping::FittingPointToPointPointToPlaneFunctor pair;
    pair.nodeCount = 1;
    const std::vector<double> data{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    // The node moves the point by (0.3, -0.7, 0), at right angles to the normal (0, 0, 1). The
    // plane residual is therefore exactly 0, while the point residual still sees the slide.
    const std::vector<double> vars{0.3, -0.7, 0, 0, 0, 0};
    double r[4];
    pair(data.data(), vars.data(), r);
    EXPECT_EQ(r[3], 0.0);
    EXPECT_NE(r[0], 0.0);
}
