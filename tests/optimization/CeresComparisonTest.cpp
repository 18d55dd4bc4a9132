// The solver against Ceres Solver (Levenberg-Marquardt, sparse normal
// Cholesky) on a non-zero-residual sparse problem with shared variables:
// both must reach the same final cost from the same start.
#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/SparseLMBackend.h"

#include <ceres/ceres.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Two residuals over (x, y) with constants (a, b): x y - a and
// x^3 / 6 - x + y^2 / 10 - b. Generic enough for both autodiff systems.
struct CoupledResidual
{
    double a, b;
    template <typename T>
    void evaluate(const T& x, const T& y, T* r) const
    {
        r[0] = x * y - T(a);
        r[1] = x * x * x / T(6.0) - x + y * y / T(10.0) - T(b);
    }
};

struct OrlimFunctor
{
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        // Each block starts at offset 2 * k of the shared array, so data[0] and data[1] are that
        // pair's own a and b.
        CoupledResidual{data[0], data[1]}.evaluate(v[0], v[1], r);
    }
};

struct CeresFunctor
{
    CoupledResidual residual;
    template <typename T>
    bool operator()(const T* x, const T* y, T* r) const
    {
        residual.evaluate(x[0], y[0], r);
        // Ceres takes false for a failed evaluation; these polynomials have a value everywhere.
        return true;
    }
};

} // namespace

TEST(CeresComparisonTest, SameFinalCostOnNonZeroResidualProblem)
{
    const int n = 300;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    QVector<double> data;
    QVector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i) {
        // Pairs form a ring with steps 1 and 7, so variable 299 meets 0 and 6. The 600 blocks give
        // 1200 residuals for 300 variables, too many to bring them all to zero.
        pairs.append({i, (i + 1) % n});
        pairs.append({i, (i + 7) % n});
    }
    for (int k = 0; k < pairs.size(); ++k)
        data << u(rng) << noise(rng);
    QVector<double> start(n);
    for (double& v : start)
        v = u(rng);

    // Two residuals, two variables and two constants per block.
    Block::BlockTypeAutoDiff<OrlimFunctor> type({}, 2, 2, 2);
    QVector<Block::BlockTypeBlock> blocks;
    for (int k = 0; k < pairs.size(); ++k)
        blocks.append(Block::BlockTypeBlock(&type, &data, 2 * k, {pairs[k].first, pairs[k].second}));
    OptimizationFramework::ProblemBlockType problem(blocks);
    // The solver works on a copy, so that Ceres can begin from the same start.
    QVector<double> ours = start;
    const double options[6] = {1e-4, 1e-14, 1e-14, 0.0, 1e-3, 1.0};
    const SparseLMBackend::SolveReport report =
        SparseLMBackend::solveSparseLM(&problem, 500, false, &ours, nullptr, nullptr, options);
    ASSERT_TRUE(report.succeeded()) << report.stopReason;

    // Ceres writes its result through pointers into this vector, so it must not be resized before
    // Solve returns.
    std::vector<double> theirs(start.begin(), start.end());
    ceres::Problem reference;
    // The problem takes ownership of the cost function, which owns its functor. The null loss
    // keeps plain squares, as in the sum compared below.
    for (int k = 0; k < pairs.size(); ++k)
        reference.AddResidualBlock(
            new ceres::AutoDiffCostFunction<CeresFunctor, 2, 1, 1>(new CeresFunctor{{data[2 * k], data[2 * k + 1]}}),
            nullptr, &theirs[size_t(pairs[k].first)], &theirs[size_t(pairs[k].second)]);
    ceres::Solver::Options ceresOptions;
    ceresOptions.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
    ceresOptions.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    ceresOptions.max_num_iterations = 500;
    // Tolerances near round-off keep Ceres from stopping short of the minimum.
    ceresOptions.function_tolerance = 1e-16;
    ceresOptions.gradient_tolerance = 1e-16;
    ceresOptions.parameter_tolerance = 1e-16;
    ceres::Solver::Summary summary;
    ceres::Solve(ceresOptions, &reference, &summary);
    ASSERT_TRUE(summary.IsSolutionUsable());

    // Ceres reports half the sum of squares, so its cost is doubled to compare with the full
    // squared norm.
    const double ceresSquaredNorm = 2.0 * summary.final_cost;
    EXPECT_GT(ceresSquaredNorm, 1e-3); // genuinely a non-zero-residual problem
    EXPECT_NEAR(report.finalSquaredNorm, ceresSquaredNorm, 1e-8 * ceresSquaredNorm);
}
