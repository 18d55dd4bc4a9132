// The conjugate-gradient step solve of large systems: the kernel against a
// dense Cholesky solve written out here, its failures, and the
// Levenberg-Marquardt core solving the deformation sheet through it against
// the same run through CHOLMOD.
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"
#include "optimization/SparseLMBackend.h"
#include "tests/support/DeformationTestProblem.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using SparseLMBackend::IterativeStepSolve;
using SparseLMBackend::SolveReport;
using SparseLMBackend::solveSparseLM;

namespace {

// A symmetric matrix in full (row-major) and its lower triangle in
// compressed columns, as the core hands the damped normal matrix over.
struct LowerMatrix
{
    int n = 0;
    std::vector<double> dense;
    std::vector<int> pointers, rows;
    std::vector<double> values;
    splm_ccsm ccs() { return splm_ccsm{n, n, int(values.size()), values.data(), rows.data(), pointers.data()}; }
};

LowerMatrix lowerOf(const std::vector<double>& dense, int n)
{
    LowerMatrix m;
    m.n = n;
    m.dense = dense;
    m.pointers.push_back(0);
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i)
            if (dense[size_t(i * n + j)] != 0.0 || i == j) {
                m.rows.push_back(i);
                m.values.push_back(dense[size_t(i * n + j)]);
            }
        m.pointers.push_back(int(m.rows.size()));
    }
    return m;
}

// J^T J + mu I of a random sparse J over `nodes` blocks of six unknowns,
// each block row coupled to the next node: positive definite, not diagonal
// by blocks.
LowerMatrix randomNormalMatrix(int nodes, double mu, unsigned seed)
{
    const int n = 6 * nodes;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::vector<double> J;
    const int rowsPerNode = 9;
    const int m = rowsPerNode * nodes;
    J.assign(size_t(m) * size_t(n), 0.0);
    for (int a = 0; a < nodes; ++a)
        for (int r = 0; r < rowsPerNode; ++r)
            for (int b : {a, (a + 1) % nodes})
                for (int c = 0; c < 6; ++c)
                    J[size_t(a * rowsPerNode + r) * size_t(n) + size_t(6 * b + c)] = entry(random) * (1.0 + c);
    std::vector<double> dense(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = i == j ? mu : 0.0;
            for (int k = 0; k < m; ++k)
                s += J[size_t(k) * size_t(n) + size_t(i)] * J[size_t(k) * size_t(n) + size_t(j)];
            dense[size_t(i * n + j)] = s;
        }
    return lowerOf(dense, n);
}

// A diagonally dominant matrix of bandwidth 7, made straight in compressed
// columns (no dense copy): large, and positive definite.
LowerMatrix bandedMatrix(int n)
{
    LowerMatrix m;
    m.n = n;
    m.pointers.push_back(0);
    for (int j = 0; j < n; ++j) {
        m.rows.push_back(j);
        m.values.push_back(4.0 + std::sin(0.1 * j));
        for (int i : {j + 1, j + 7})
            if (i < n) {
                m.rows.push_back(i);
                m.values.push_back(i == j + 1 ? -1.0 + 0.3 * std::sin(0.7 * j) : -0.5);
            }
        m.pointers.push_back(int(m.rows.size()));
    }
    return m;
}

// Dense Cholesky solve, the reference.
std::vector<double> denseSolve(const std::vector<double>& a, int n, std::vector<double> b)
{
    std::vector<double> l(size_t(n) * size_t(n), 0.0);
    for (int j = 0; j < n; ++j) {
        double d = a[size_t(j * n + j)];
        for (int k = 0; k < j; ++k)
            d -= l[size_t(j * n + k)] * l[size_t(j * n + k)];
        l[size_t(j * n + j)] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = a[size_t(i * n + j)];
            for (int k = 0; k < j; ++k)
                s -= l[size_t(i * n + k)] * l[size_t(j * n + k)];
            l[size_t(i * n + j)] = s / l[size_t(j * n + j)];
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k)
            b[size_t(i)] -= l[size_t(i * n + k)] * b[size_t(k)];
        b[size_t(i)] /= l[size_t(i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k)
            b[size_t(i)] -= l[size_t(k * n + i)] * b[size_t(k)];
        b[size_t(i)] /= l[size_t(i * n + i)];
    }
    return b;
}

double residualNorm(const LowerMatrix& m, const std::vector<double>& x, const std::vector<double>& b)
{
    double s = 0.0;
    for (int i = 0; i < m.n; ++i) {
        double r = b[size_t(i)];
        for (int j = 0; j < m.n; ++j)
            r -= m.dense[size_t(i * m.n + j)] * x[size_t(j)];
        s += r * r;
    }
    return std::sqrt(s);
}

double norm(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x * x;
    return std::sqrt(s);
}

splm_pcg_settings settings(double tolerance, int cap, int warm = 0)
{
    return splm_pcg_settings{1, 6, tolerance, cap, warm, nullptr, nullptr, 0.0, {}};
}

std::vector<double> rightHandSide(int n)
{
    std::vector<double> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[size_t(i)] = std::sin(0.37 * i) + 0.2;
    return b;
}

} // namespace

TEST(IterativeStepSolve, ReachesTheToleranceAndTheDenseSolution)
{
    LowerMatrix m = randomNormalMatrix(40, 1e-3, 7);
    const std::vector<double> b = rightHandSide(m.n);
    const std::vector<double> exact = denseSolve(m.dense, m.n, b);
    for (double tolerance : {1e-3, 1e-10}) {
        std::vector<double> x(size_t(m.n), 0.0);
        splm_pcg_work* work = nullptr;
        const splm_pcg_settings s = settings(tolerance, 2000);
        splm_pcg_outcome outcome{};
        const splm_ccsm A = m.ccs();
        ASSERT_EQ(splm_pcg_solve(&A, b.data(), x.data(), &s, &work, &outcome), SPLM_AXB_SOLVED) << tolerance;
        splm_pcg_work_free(&work);
        const double r = residualNorm(m, x, b);
        EXPECT_LE(r, tolerance * norm(b) * 1.0001) << tolerance;
        EXPECT_NEAR(outcome.relativeResidual, r / norm(b), 1e-6 * r / norm(b) + 1e-12);
        EXPECT_GT(outcome.iterations, 1);
        if (tolerance < 1e-6) {
            double apart = 0.0;
            for (int i = 0; i < m.n; ++i)
                apart = std::max(apart, std::fabs(x[size_t(i)] - exact[size_t(i)]));
            EXPECT_LT(apart, 1e-6 * norm(exact));
        }
    }
}

// The quadratic model 1/2 x'Ax - b'x of the dense matrix.
double model(const LowerMatrix& m, const std::vector<double>& x, const std::vector<double>& b)
{
    double q = 0.0;
    for (int i = 0; i < m.n; ++i) {
        double ax = 0.0;
        for (int j = 0; j < m.n; ++j)
            ax += m.dense[size_t(i * m.n + j)] * x[size_t(j)];
        q += x[size_t(i)] * (0.5 * ax - b[size_t(i)]);
    }
    return q;
}

// Ending on the model's decrease takes fewer iterations than the residual
// tolerance asks, yet the step keeps nearly all of the exact step's decrease
// (the exact step from the dense solve). Warm starts from a guess count the
// decrease from the guess's model value.
TEST(IterativeStepSolve, ModelRuleEndsEarlyWithNearlyTheExactDecrease)
{
    LowerMatrix m = randomNormalMatrix(60, 1e-4, 11);
    const std::vector<double> b = rightHandSide(m.n);
    const double best = model(m, denseSolve(m.dense, m.n, b), b);
    ASSERT_LT(best, 0.0);
    const splm_ccsm A = m.ccs();
    auto run = [&](double modelTolerance, std::vector<double>& x, int warm) {
        splm_pcg_settings s = settings(1e-10, 5000, warm);
        s.modelTolerance = modelTolerance;
        splm_pcg_work* work = nullptr;
        splm_pcg_outcome outcome{};
        EXPECT_EQ(splm_pcg_solve(&A, b.data(), x.data(), &s, &work, &outcome), SPLM_AXB_SOLVED) << modelTolerance;
        splm_pcg_work_free(&work);
        return outcome.iterations;
    };
    std::vector<double> tight(size_t(m.n), 0.0);
    const int all = run(0.0, tight, 0);
    for (double modelTolerance : {0.1, 0.01}) {
        std::vector<double> x(size_t(m.n), 0.0);
        const int used = run(modelTolerance, x, 0);
        EXPECT_LT(used, all) << modelTolerance;
        EXPECT_GT(used, 1) << modelTolerance;
        const double kept = model(m, x, b) / best;
        EXPECT_GE(kept, 1.0 - 5.0 * modelTolerance) << modelTolerance;
        EXPECT_LE(kept, 1.0 + 1e-9) << modelTolerance;
    }
    // From a guess with half the exact decrease the rule still ends near the
    // minimum, not as soon as the first iteration adds little to the guess.
    std::vector<double> guess = tight;
    for (double& v : guess)
        v *= 1.0 - std::sqrt(0.5);
    ASSERT_NEAR(model(m, guess, b) / best, 0.5, 1e-6);
    run(0.1, guess, 1);
    EXPECT_GE(model(m, guess, b) / best, 0.5);
}

// J^T J + mu I applied through J without forming it: the gradient and the
// step against the dense normal equations, on any number of threads, with
// enough rows for several chunks of J^T's product. Rows reach a second node
// through three of its unknowns, in a run that starts at its first or its
// fourth unknown or with gaps between them; or they reach one node only, and
// then the block preconditioner is the exact inverse: one iteration.
TEST(IterativeStepSolve, ProductsThroughTheJacobianSolveTheDenseNormalEquations)
{
    const struct Case
    {
        const char* name;
        std::vector<int> second; // the second node's unknowns in each row
    } cases[] = {
        {"run from the first unknown", {0, 1, 2}},
        {"run from the fourth unknown", {3, 4, 5}},
        {"unknowns with gaps", {0, 2, 4}},
        {"one node per row", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nodes = 12, n = 6 * nodes, rows = 20000;
        std::mt19937 random(17);
        std::uniform_real_distribution<double> entry(-1.0, 1.0);
        std::vector<int> pointers{0}, columns;
        std::vector<double> values;
        std::vector<double> dense(size_t(n) * size_t(n), 0.0); // J^T J
        std::vector<double> e(static_cast<size_t>(rows)), g(static_cast<size_t>(n), 0.0);
        for (int r = 0; r < rows; ++r) {
            const int a = r % nodes, b = (r / nodes + a + 1) % nodes;
            std::vector<std::pair<int, double>> row;
            for (int u = 0; u < 6; ++u)
                row.push_back({6 * a + u, entry(random)});
            if (b != a)
                for (int u : c.second)
                    row.push_back({6 * b + u, entry(random)});
            std::sort(row.begin(), row.end());
            e[size_t(r)] = entry(random);
            for (const auto& [i, vi] : row) {
                columns.push_back(i);
                values.push_back(vi);
                g[size_t(i)] += vi * e[size_t(r)];
                for (const auto& [j, vj] : row)
                    dense[size_t(i * n + j)] += vi * vj;
            }
            pointers.push_back(int(columns.size()));
        }
        const splm_crsm J{rows, n, int(values.size()), values.data(), columns.data(), pointers.data()};
        const double mu = 0.5;
        std::vector<double> damped = dense;
        for (int i = 0; i < n; ++i)
            damped[size_t(i * n + i)] += mu;
        const std::vector<double> exact = denseSolve(damped, n, g);
        std::vector<std::vector<double>> steps;
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            splm_pcg_work* work = nullptr;
            std::vector<double> gradient(static_cast<size_t>(n));
            double largest = 0.0;
            int empty = 0;
            ASSERT_EQ(splm_pcg_jacobian_prepare(&J, 0, 6, e.data(), gradient.data(), &largest, &empty, &work), 0);
            EXPECT_EQ(empty, -1);
            double diagonalMax = 0.0;
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(gradient[size_t(i)], g[size_t(i)], 1e-9 * rows);
                diagonalMax = std::max(diagonalMax, dense[size_t(i * n + i)]);
            }
            EXPECT_NEAR(largest, diagonalMax, 1e-9 * diagonalMax);
            std::vector<double> x(size_t(n), 0.0);
            const splm_pcg_settings s = settings(1e-10, 500);
            splm_pcg_outcome outcome{};
            ASSERT_EQ(splm_pcg_solve_jacobian(&J, 0, mu, gradient.data(), x.data(), &s, &work, &outcome),
                      SPLM_AXB_SOLVED);
            splm_pcg_work_free(&work);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(x[size_t(i)], exact[size_t(i)], 1e-7 * norm(exact)) << i;
            if (c.second.empty()) {
                EXPECT_EQ(outcome.iterations, 1);
            }
            steps.push_back(x);
        }
        omp_set_num_threads(omp_get_num_procs());
        EXPECT_EQ(steps[1], steps[0]);
    }
}

// Large enough for the passes over the vectors to run on the team too, in
// blocks of six.
TEST(IterativeStepSolve, SameIteratesOnAnyNumberOfThreads)
{
    LowerMatrix m = bandedMatrix(6 * 30000);
    const std::vector<double> b = rightHandSide(m.n);
    std::vector<std::vector<double>> solutions;
    for (int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        std::vector<double> x(size_t(m.n), 0.0);
        splm_pcg_work* work = nullptr;
        const splm_pcg_settings s = settings(1e-6, 3000);
        const splm_ccsm A = m.ccs();
        EXPECT_EQ(splm_pcg_solve(&A, b.data(), x.data(), &s, &work, nullptr), SPLM_AXB_SOLVED) << threads;
        splm_pcg_work_free(&work);
        solutions.push_back(x);
    }
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_EQ(solutions[1], solutions[0]);
    EXPECT_EQ(solutions[2], solutions[0]);
    // The solution itself: A x - b by the lower triangle's columns.
    std::vector<double> residual(b.begin(), b.end());
    for (int j = 0; j < m.n; ++j)
        for (int k = m.pointers[size_t(j)]; k < m.pointers[size_t(j) + 1]; ++k) {
            const int i = m.rows[size_t(k)];
            residual[size_t(i)] -= m.values[size_t(k)] * solutions[0][size_t(j)];
            if (i != j)
                residual[size_t(j)] -= m.values[size_t(k)] * solutions[0][size_t(i)];
        }
    EXPECT_LE(norm(residual), 1e-6 * norm(b));
}

TEST(IterativeStepSolve, WarmStartTakesOnlyAGuessBetterThanZero)
{
    LowerMatrix m = randomNormalMatrix(30, 1e-3, 5);
    const std::vector<double> b = rightHandSide(m.n);
    const splm_ccsm A = m.ccs();
    splm_pcg_work* work = nullptr;
    splm_pcg_outcome outcome{};
    // The exact answer as the guess: nothing left to do.
    std::vector<double> x = denseSolve(m.dense, m.n, b);
    const splm_pcg_settings warm = settings(1e-6, 2000, 1);
    ASSERT_EQ(splm_pcg_solve(&A, b.data(), x.data(), &warm, &work, &outcome), SPLM_AXB_SOLVED);
    EXPECT_EQ(outcome.iterations, 0);
    // Its opposite is worse than zero: the solve starts from zero and ends as
    // a cold solve does.
    std::vector<double> opposite(size_t(m.n)), cold(size_t(m.n), 0.0);
    for (int i = 0; i < m.n; ++i)
        opposite[size_t(i)] = -x[size_t(i)];
    splm_pcg_outcome fromOpposite{}, fromZero{};
    ASSERT_EQ(splm_pcg_solve(&A, b.data(), opposite.data(), &warm, &work, &fromOpposite), SPLM_AXB_SOLVED);
    const splm_pcg_settings coldSettings = settings(1e-6, 2000, 0);
    ASSERT_EQ(splm_pcg_solve(&A, b.data(), cold.data(), &coldSettings, &work, &fromZero), SPLM_AXB_SOLVED);
    splm_pcg_work_free(&work);
    EXPECT_EQ(fromOpposite.iterations, fromZero.iterations);
    EXPECT_EQ(opposite, cold);
}

TEST(IterativeStepSolve, SolvesThatCannotFinishAreFailures)
{
    LowerMatrix spd = randomNormalMatrix(20, 1e-3, 3);
    // A diagonal block that is not positive definite.
    std::vector<double> indefinite(size_t(spd.n) * size_t(spd.n), 0.0);
    for (int i = 0; i < spd.n; ++i)
        indefinite[size_t(i * spd.n + i)] = i == 7 ? -1.0 : 1.0;
    struct Case
    {
        const char* name;
        LowerMatrix matrix;
        splm_pcg_settings settings;
    } cases[] = {
        {"iteration cap reached", spd, settings(1e-12, 1)},
        {"indefinite diagonal block", lowerOf(indefinite, spd.n), settings(1e-8, 1000)},
    };
    for (Case& c : cases) {
        const std::vector<double> b = rightHandSide(c.matrix.n);
        std::vector<double> x(size_t(c.matrix.n), 0.0);
        splm_pcg_work* work = nullptr;
        const splm_ccsm A = c.matrix.ccs();
        EXPECT_EQ(splm_pcg_solve(&A, b.data(), x.data(), &c.settings, &work, nullptr), SPLM_AXB_NOT_POSITIVE_DEFINITE)
            << c.name;
        splm_pcg_work_free(&work);
    }
}

// The deformation sheet through the core: the iterative step (forced on a
// small system by a minimum of one unknown) against CHOLMOD's exact step.
TEST(IterativeStepSolve, CoreAgreesWithCholmodWithinTheTolerance)
{
    const auto sheet = OrlimTest::makeDeformationProblem(12, 10);
    const double options[6] = {1e-9, 1e-12, 1e-12, 0.0, 1e-3, 1.0};
    auto solve = [&](const IterativeStepSolve* iterative, QVector<double>& x) {
        OptimizationFramework::ProblemBlockType problem(sheet->blocks);
        x = sheet->startVariables();
        return solveSparseLM(&problem, 30, false, &x, nullptr, nullptr, options, 1, nullptr, iterative);
    };
    QVector<double> exact;
    const SolveReport cholmod = solve(nullptr, exact);
    ASSERT_TRUE(cholmod.succeeded()) << cholmod.stopReason;
    EXPECT_EQ(cholmod.iterativeSolves, 0);
    double largest = 0.0;
    for (double v : exact)
        largest = std::max(largest, std::fabs(v));
    ASSERT_GT(largest, 0.01); // the fit moved the sheet

    for (double tolerance : {1e-3, 1e-9}) {
        IterativeStepSolve iterative;
        iterative.minimumUnknowns = 1;
        iterative.tolerance = tolerance;
        QVector<double> x;
        const SolveReport report = solve(&iterative, x);
        ASSERT_TRUE(report.succeeded()) << tolerance << " " << report.stopReason;
        EXPECT_EQ(report.iterativeSolves, report.linearSolves);
        EXPECT_GT(report.iterativeIterations, report.iterativeSolves);
        EXPECT_EQ(report.iterativeFailures, 0);
        EXPECT_NEAR(report.finalSquaredNorm, cholmod.finalSquaredNorm, 1e-6 * cholmod.initialSquaredNorm);
        double apart = 0.0;
        for (int i = 0; i < x.size(); ++i)
            apart = std::max(apart, std::fabs(x[i] - exact[i]));
        // The relative residual bounds the error only through the system's
        // condition: allow ten times the tolerance.
        EXPECT_LT(apart, 10.0 * tolerance * largest) << tolerance;
    }
    // Below the minimum the run stays with CHOLMOD.
    IterativeStepSolve above;
    above.minimumUnknowns = 6 * sheet->nodeCount + 1;
    QVector<double> x;
    const SolveReport report = solve(&above, x);
    EXPECT_EQ(report.iterativeSolves, 0);
    EXPECT_EQ(x, exact);
}

// With one iteration allowed and a tight tolerance the first solves cannot
// converge: each is a rejected step (no trial evaluation, damping raised), as
// a failed factorisation is, and the run goes on until a damped system
// converges in that one iteration.
TEST(IterativeStepSolve, CoreTakesAnUnconvergedSolveForARejectedStep)
{
    const auto sheet = OrlimTest::makeDeformationProblem(8, 6);
    const double options[6] = {1e-9, 1e-12, 1e-12, 0.0, 1e-3, 1.0};
    IterativeStepSolve iterative;
    iterative.minimumUnknowns = 1;
    iterative.tolerance = 1e-6;
    iterative.maxIterations = 1;
    OptimizationFramework::ProblemBlockType problem(sheet->blocks);
    QVector<double> x = sheet->startVariables();
    const SolveReport report = solveSparseLM(&problem, 1, false, &x, nullptr, nullptr, options, 1, nullptr, &iterative);
    EXPECT_GT(report.iterativeFailures, 0);
    EXPECT_EQ(report.iterativeSolves, report.linearSolves);
    // One evaluation at the start and one per converged solve only.
    EXPECT_EQ(report.functionEvaluations, 1 + report.iterativeSolves - report.iterativeFailures);
    EXPECT_LE(report.finalSquaredNorm, report.initialSquaredNorm);
    // The same with a cap no solve can reach: every step is rejected until the
    // damping overflows, a failed run whose variables stay.
    iterative.tolerance = 1e-300;
    QVector<double> y = sheet->startVariables();
    const SolveReport never = solveSparseLM(&problem, 5, false, &y, nullptr, nullptr, options, 1, nullptr, &iterative);
    EXPECT_EQ(never.stopReason, SPLM_STOP_DAMPING_OVERFLOW);
    EXPECT_FALSE(never.succeeded());
    EXPECT_EQ(never.iterativeFailures, never.iterativeSolves);
    EXPECT_EQ(never.functionEvaluations, 1);
    EXPECT_EQ(y, sheet->startVariables());
}
