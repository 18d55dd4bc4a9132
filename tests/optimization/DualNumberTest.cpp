/*
 * Checks the value and derivative of dual number arithmetic against hand-worked results, a central
 * difference and the IEEE rules for division by zero.
 */
#include "optimization/DualNumber.h"

#include <gtest/gtest.h>

#include <cmath>

using D = DualNumber<double>;

TEST(DualNumberTest, ArithmeticFollowsTheDerivativeRules)
{
    // The quotient rule gives (0 * 2 - 1 * 1) / 4 = -0.25.
    const D q = D(1.0, 0.0) / D(2.0, 1.0);
    EXPECT_DOUBLE_EQ(q.value, 0.5);
    EXPECT_DOUBLE_EQ(q.derivative, -0.25);
    const D p = D(3.0, 1.0) * D(2.0, 0.0);
    EXPECT_DOUBLE_EQ(p.value, 6.0);
    EXPECT_DOUBLE_EQ(p.derivative, 2.0);
    const D s = D(3.0, 1.0) + D(2.0, 4.0);
    EXPECT_DOUBLE_EQ(s.derivative, 5.0);
    const D d = D(3.0, 1.0) - D(2.0, 4.0);
    EXPECT_DOUBLE_EQ(d.value, 1.0);
    EXPECT_DOUBLE_EQ(d.derivative, -3.0);
}

TEST(DualNumberTest, PlainScalarsAreLiftedWithZeroDerivative)
{
    const D x(2.0, 1.0);
    // 0.5 is exact in float, so lifting it to double loses nothing.
    const float weight = 0.5f;
    const D y = weight * x * x + 3.0 - x / 4.0; // y' = x - 1/4
    EXPECT_DOUBLE_EQ(y.value, 0.5 * 4.0 + 3.0 - 0.5);
    EXPECT_DOUBLE_EQ(y.derivative, 2.0 - 0.25);
    EXPECT_DOUBLE_EQ(D(7.0).derivative, 0.0);
}

// The derivative of a rational expression equals its central difference.
TEST(DualNumberTest, DerivativeMatchesCentralDifference)
{
    auto f = [](auto x) { return (x * x * x - 2.0 * x) / (x * x + 1.0); };
    for (double x0 : {-2.5, -0.3, 0.0, 0.7, 4.0}) {
        // With this step, truncation (about h^2) and round-off (about 1e-16 / h) both stay well
        // under the 1e-7 allowed.
        const double h = 1e-6;
        const double fd = (f(x0 + h) - f(x0 - h)) / (2.0 * h);
        EXPECT_NEAR(f(D(x0, 1.0)).derivative, fd, 1e-7) << x0;
        EXPECT_DOUBLE_EQ(f(D(x0, 1.0)).value, f(x0));
    }
}

TEST(DualNumberTest, ZeroDivisorFollowsIeee)
{
    const D q = D(1.0, 1.0) / D(0.0, 0.0);
    EXPECT_TRUE(std::isinf(q.value));
    // Infinity or NaN may result, depending on how the quotient rule is arranged, so only
    // finiteness is ruled out.
    EXPECT_FALSE(std::isfinite(q.derivative));
}
