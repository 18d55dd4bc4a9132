/*
 * Checks fixed-size vectors and the rotations built on them. A three-component rotation vector
 * becomes a quaternion, stored with its scalar part first, and rotate applies that quaternion to a
 * vector. Results are held against hand-worked cases and the axis-angle formula. The same
 * functions also run on dual numbers, whose derivatives must match central differences.
 */
#include "optimization/FixedVector.h"
#include "optimization/DualNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using FixedVector::crossProduct;
using FixedVector::rotate;
using FixedVector::rotationVectorToQuaternion;
using V3 = FixedVector::FixedVector<double, 3>;
using Q = FixedVector::FixedVector<double, 4>;

TEST(FixedVectorTest, DefaultIsZeroAndListIsCopiedInOrder)
{
    const V3 z;
    const V3 v(1.0, 2.0, 3.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(z[i], 0.0);
        EXPECT_EQ(v[i], i + 1.0);
    }
    // The sums are 1 + 1 - 0, 2 + 1 - 0.5 and 3 + 1 - 4, all exact in binary, so equality needs no
    // tolerance.
    const V3 s = v + V3(1.0, 1.0, 1.0) - V3(0.0, 0.5, 4.0);
    EXPECT_EQ(s[0], 2.0);
    EXPECT_EQ(s[1], 2.5);
    EXPECT_EQ(s[2], 0.0);
}

TEST(FixedVectorTest, CrossProductOfAxes)
{
    // x cross y must be +z, which fixes the right-handed sign.
    const V3 c = crossProduct(V3(1.0, 0.0, 0.0), V3(0.0, 1.0, 0.0));
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 1.0);
}

// Each component by the textbook formula, on vectors with no zero component.
TEST(FixedVectorTest, CrossProductMatchesComponentFormula)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    for (int trial = 0; trial < 4; ++trial) {
        // The compiler may draw the arguments in any order, so the vectors can vary; the checks
        // read the components back and do not depend on it.
        const V3 a(u(rng), -u(rng), u(rng)), b(-u(rng), u(rng), u(rng));
        const V3 c = crossProduct(a, b);
        EXPECT_EQ(c[0], a[1] * b[2] - a[2] * b[1]);
        EXPECT_EQ(c[1], a[2] * b[0] - a[0] * b[2]);
        EXPECT_EQ(c[2], a[0] * b[1] - a[1] * b[0]);
    }
}

TEST(FixedVectorTest, ZeroRotationVectorIsIdentity)
{
    // A zero vector has no axis, and dividing by its length would give NaN instead of the
    // identity.
    const Q q = rotationVectorToQuaternion(0.0, 0.0, 0.0);
    EXPECT_EQ(q[0], 1.0);
    EXPECT_EQ(q[1], 0.0);
    const V3 d(0.3, -2.0, 5.0);
    const V3 r = rotate(q, d);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r[i], d[i]);
}

TEST(FixedVectorTest, UnitRotationVectorIsHalfTurn)
{
    // Length 1 means the angle 4 atan(1) = pi, so the quaternion is (cos(pi/2), sin(pi/2), 0, 0)
    // and y turns to -y about x.
    const Q q = rotationVectorToQuaternion(1.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(q[0], 0.0);
    EXPECT_DOUBLE_EQ(q[1], 1.0);
    const V3 r = rotate(q, V3(0.0, 1.0, 0.0));
    EXPECT_NEAR(r[0], 0.0, 1e-15);
    EXPECT_NEAR(r[1], -1.0, 1e-15);
    EXPECT_NEAR(r[2], 0.0, 1e-15);
}

// Independent truth: axis-angle rotation by Rodrigues' formula with the
// angle 4 atan(|r|) that the modified Rodrigues parameters encode.
TEST(FixedVectorTest, RotationMatchesAxisAngleAndKeepsUnitLength)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int trial = 0; trial < 50; ++trial) {
        const double rx = u(rng), ry = u(rng), rz = u(rng);
        const Q q = rotationVectorToQuaternion(rx, ry, rz);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-14);
        const double n = std::sqrt(rx * rx + ry * ry + rz * rz);
        // Lengths reach about 3.46, so angles go up to about 5.2 and turns beyond pi are covered.
        const double angle = 4.0 * std::atan(n);
        const double k[3] = {rx / n, ry / n, rz / n};
        const double d[3] = {u(rng), u(rng), u(rng)};
        const double kd = k[0] * d[0] + k[1] * d[1] + k[2] * d[2];
        // The cross product is written out so that the reference does not rest on crossProduct.
        const double kxd[3] = {k[1] * d[2] - k[2] * d[1], k[2] * d[0] - k[0] * d[2], k[0] * d[1] - k[1] * d[0]};
        const V3 r = rotate(q, V3(d[0], d[1], d[2]));
        for (int i = 0; i < 3; ++i) {
            const double expected =
                d[i] * std::cos(angle) + kxd[i] * std::sin(angle) + k[i] * kd * (1.0 - std::cos(angle));
            EXPECT_NEAR(r[i], expected, 1e-12);
        }
    }
}

TEST(FixedVectorTest, RotationDerivativeMatchesCentralDifference)
{
    using D = DualNumber<double>;
    const double r0[3] = {0.3, -0.7, 0.2};
    const double d[3] = {1.5, -0.4, 2.0};
    for (int c = 0; c < 3; ++c) {
        D r[3] = {D(r0[0]), D(r0[1]), D(r0[2])};
        // Seeding one component with 1 makes each result's derivative its partial derivative by
        // r[c]; the rotated vector d is lifted with zero derivatives and adds nothing.
        r[c].derivative = 1.0;
        const auto rd =
            rotate(rotationVectorToQuaternion(r[0], r[1], r[2]), FixedVector::FixedVector<D, 3>(d[0], d[1], d[2]));
        const double h = 1e-6;
        double rp[3] = {r0[0], r0[1], r0[2]}, rm[3] = {r0[0], r0[1], r0[2]};
        rp[c] += h;
        rm[c] -= h;
        const V3 fp = rotate(rotationVectorToQuaternion(rp[0], rp[1], rp[2]), V3(d[0], d[1], d[2]));
        const V3 fm = rotate(rotationVectorToQuaternion(rm[0], rm[1], rm[2]), V3(d[0], d[1], d[2]));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rd[i].derivative, (fp[i] - fm[i]) / (2.0 * h), 1e-8);
    }
}

TEST(FixedVectorTest, LiftedDataVectorHasZeroDerivatives)
{
    using D = DualNumber<double>;
    const FixedVector::FixedVector<D, 3> lifted(V3(1.0, 2.0, 3.0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lifted[i].value, i + 1.0);
        EXPECT_EQ(lifted[i].derivative, 0.0);
    }
}
