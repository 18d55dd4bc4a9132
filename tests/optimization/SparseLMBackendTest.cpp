/*
 * Runs the sparse Levenberg-Marquardt solve on small problems with known answers and checks the
 * solution, the stop reason and what the observer hears. The functors at the top give the
 * residuals; blocks tie them to variable indices, a ProblemBlockType gathers the blocks, and
 * solveSparseLM changes the variable vector in place and returns a SolveReport. Expected values
 * come from outside the solver where possible: a minimum known in closed form, or a dense
 * elimination. Elsewhere two solves are compared with each other. The blocks are built from the
 * addresses of a type and a data vector, so each test keeps both alive until its solves are done.
 */
#include "optimization/SparseLMBackend.h"
#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/ProblemEvaluation.h"
#include "optimization/SolveContext.h"
#include "optimization/SparseLMSolver.h"
#include "services/threads/CancelToken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

using Block::BlockTypeAutoDiff;
using Block::BlockTypeBlock;
using OptimizationFramework::ProblemBlockType;
using SparseLMBackend::SolveReport;
using SparseLMBackend::solveSparseLM;

namespace {

// Both residuals vanish at v = (1, 1). At (-1.2, 1) they are 10 * (1 - 1.44) = -4.4 and 2.2, a
// squared norm of 19.36 + 4.84 = 24.2. The data pointer is ignored, which is why the blocks can
// share an empty data vector at offset 0.
struct RosenbrockFunctor
{
    template <typename T>
    void operator()(const double*, const T* v, T* r) const
    {
        // The constants are wrapped in T so that the arithmetic stays in the number type the block
        // type evaluates with, plain or carrying derivatives.
        r[0] = T(10.0) * (v[1] - v[0] * v[0]);
        r[1] = T(1.0) - v[0];
    }
};

// Residuals a . x - b over the block's variables; data: coefficients, then b.
struct LinearResiduals
{
    int variables;
    int residuals;
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        // Each residual owns variables + 1 consecutive data values. With 3 variables, residual 1
        // has its coefficients at 4 to 6 and its b at 7.
        for (int k = 0; k < residuals; ++k) {
            T sum(0.0);
            for (int c = 0; c < variables; ++c)
                sum = sum + T(data[k * (variables + 1) + c]) * v[c];
            r[k] = sum - T(data[k * (variables + 1) + variables]);
        }
    }
};

struct ThrowingFunctor
{
    template <typename T>
    void operator()(const double*, const T*, T*) const
    {
        // The text matters: the failure test expects it back unchanged as the report's message.
        throw std::runtime_error("bad block");
    }
};

// Keeps the stop code of each call in order, but just the latest variables. They are copied out of
// the solver's pointer, so a test can compare them after the solve has returned.
struct Recorder : OptimizationFramework::OptimizationUpdateFunctor
{
    std::vector<int> stops;
    QVector<double> last;
    void operator()(const double* variables, int count, int stopCode) override
    {
        stops.push_back(stopCode);
        last = QVector<double>(variables, variables + count);
    }
};

// For the solves whose results are compared to 1e-9 or closer, and for the cancel test, whose two
// runs must take identical steps.
const double tightOptions[6] = {1e-3, 1e-15, 1e-15, 1e-24, 1e-3, 1.0};

// A chain in which each variable shares a block with the next. The members are destroyed in
// reverse order, so the blocks go before the type and data whose addresses they were given.
struct Rosenbrock
{
    // After the functor come the residuals, variables and data values per block.
    BlockTypeAutoDiff<RosenbrockFunctor> type{{}, 2, 2, 0};
    QVector<double> data;
    QVector<BlockTypeBlock> blocks;
    // Makes n - 1 blocks and so 2(n - 1) residuals: n = 2 gives 2 residuals for 2 variables, the
    // smallest chain with no fewer residuals than variables. For n below 2 the list stays empty.
    explicit Rosenbrock(int n)
    {
        for (int i = 0; i + 1 < n; ++i)
            blocks.append(BlockTypeBlock(&type, &data, 0, {i, i + 1}));
    }
    // Alternates the two-variable start along the chain: n = 4 gives -1.2, 1, -1.2, 1.
    static QVector<double> classicStart(int n)
    {
        QVector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = i % 2 == 0 ? -1.2 : 1.0;
        return x;
    }
};

} // namespace

// From the classic start the solution spreads along the chain about one
// variable per iteration, so n = 10000 takes over 10000 iterations: that size
// runs in bench/bench_solver.cpp instead of here.
TEST(SparseLMBackendTest, ChainedRosenbrockReachesItsMinimum)
{
    for (int n : {2, 100}) {
        Rosenbrock r(n);
        ProblemBlockType problem(r.blocks);
        QVector<double> x = Rosenbrock::classicStart(n);
        const SolveReport report = solveSparseLM(&problem, 500, false, &x, nullptr, nullptr, tightOptions);
        EXPECT_TRUE(report.succeeded()) << n << " reason " << report.stopReason;
        EXPECT_LT(report.finalSquaredNorm, 1e-20) << n;
        // The minimum is all ones: the residuals 1 - v[0] pin every variable but the last, and the
        // last block's other residual then makes that one the square of its neighbour.
        double worst = 0.0;
        for (double v : x)
            worst = std::max(worst, std::fabs(v - 1.0));
        EXPECT_LT(worst, 1e-9) << n;
    }
}

// Independent truth: the normal equations solved densely by elimination.
TEST(SparseLMBackendTest, LinearLeastSquaresMatchesDenseSolution)
{
    const int variables = 10, blocksCount = 12, perBlock = 3, residuals = 2;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    BlockTypeAutoDiff<LinearResiduals> type({perBlock, residuals}, residuals, perBlock, residuals * (perBlock + 1));
    QVector<double> data;
    QVector<BlockTypeBlock> blocks;
    std::vector<std::vector<double>> A;
    std::vector<double> b;
    for (int i = 0; i < blocksCount; ++i) {
        // The formula can repeat a variable: i = 1 gives {1, 4, 1}. Such blocks are skipped here,
        // as are i = 6 and i = 11. The 9 left give 18 residuals for 10 variables and still touch
        // each variable.
        const QVector<int> idx{i % variables, (i * 3 + 1) % variables, (i * 7 + 4) % variables};
        if (!ProblemBlockType::hasUniqueIndices(idx))
            continue;
        // Taken before the block's 8 values are appended, so the blocks start at 0, 8, 16 and so
        // on. The block gets the vector's address and this offset rather than an element's
        // address, since a later append may move the elements.
        const int offset = data.size();
        for (int k = 0; k < residuals; ++k) {
            std::vector<double> row(variables, 0.0);
            for (int c = 0; c < perBlock; ++c) {
                const double a = u(rng);
                data.append(a);
                row[size_t(idx[c])] += a;
            }
            const double rhs = u(rng);
            data.append(rhs);
            A.push_back(row);
            b.push_back(rhs);
        }
        blocks.append(BlockTypeBlock(&type, &data, offset, idx));
    }
    // Dense normal equations with partial pivoting.
    std::vector<std::vector<double>> M(variables, std::vector<double>(variables + 1, 0.0));
    // Builds the augmented matrix: the product of A transposed with A in the first ten columns,
    // and A transposed times b in the last.
    for (size_t r = 0; r < A.size(); ++r)
        for (int i = 0; i < variables; ++i) {
            for (int j = 0; j < variables; ++j)
                M[size_t(i)][size_t(j)] += A[r][size_t(i)] * A[r][size_t(j)];
            M[size_t(i)][size_t(variables)] += A[r][size_t(i)] * b[r];
        }
    for (int c = 0; c < variables; ++c) {
        // Takes the largest entry left in the column as pivot, to keep the divisor away from zero
        // and the rounding small.
        int pivot = c;
        for (int r = c + 1; r < variables; ++r)
            if (std::fabs(M[size_t(r)][size_t(c)]) > std::fabs(M[size_t(pivot)][size_t(c)]))
                pivot = r;
        std::swap(M[size_t(c)], M[size_t(pivot)]);
        // Clears the column above the pivot as well as below, so M ends up diagonal and needs no
        // back substitution: unknown i is the last entry of row i divided by its diagonal.
        for (int r = 0; r < variables; ++r)
            if (r != c) {
                // The factor must be read before the inner loop, whose first pass (j = c)
                // overwrites the entry it comes from.
                const double f = M[size_t(r)][size_t(c)] / M[size_t(c)][size_t(c)];
                for (int j = c; j <= variables; ++j)
                    M[size_t(r)][size_t(j)] -= f * M[size_t(c)][size_t(j)];
            }
    }
    ProblemBlockType problem(blocks);
    QVector<double> x(variables, 0.0);
    const SolveReport report = solveSparseLM(&problem, 100, false, &x, nullptr, nullptr, tightOptions);
    EXPECT_TRUE(report.succeeded()) << report.stopReason;
    for (int i = 0; i < variables; ++i)
        EXPECT_NEAR(x[i], M[size_t(i)][size_t(variables)] / M[size_t(i)][size_t(i)], 1e-9) << i;
}

// The observer is called once per iteration: with 0 while the solve goes on, then with the final
// stop reason and exactly the variables the caller gets back.
TEST(SparseLMBackendTest, ObserverSeesEveryStepSearchAndTheFinalVariables)
{
    Rosenbrock r(6);
    ProblemBlockType problem(r.blocks);
    QVector<double> x = Rosenbrock::classicStart(6);
    Recorder recorder;
    const double options[6] = {1e-3, 1e-30, 1e-6, 0.0, 1e-3, 1.0};
    const SolveReport report = solveSparseLM(&problem, 200, false, &x, nullptr, &recorder, options);
    ASSERT_EQ(report.stopReason, SPLM_STOP_SMALL_STEP);
    ASSERT_EQ(int(recorder.stops.size()), report.iterations);
    // Written as i + 1 < size because size() - 1 would wrap round for an empty vector.
    for (size_t i = 0; i + 1 < recorder.stops.size(); ++i)
        EXPECT_EQ(recorder.stops[i], 0);
    EXPECT_EQ(recorder.stops.back(), SPLM_STOP_SMALL_STEP);
    EXPECT_EQ(recorder.last, x);
}

// With a limit of zero the solve stops at once; from all ones both residuals are exactly zero, so
// it ends before its first iteration. The same recorder serves both solves and must stay empty
// throughout.
TEST(SparseLMBackendTest, ZeroIterationsAndZeroResidualLeaveVariablesAlone)
{
    Rosenbrock r(4);
    ProblemBlockType problem(r.blocks);
    Recorder recorder;
    QVector<double> x = Rosenbrock::classicStart(4);
    const QVector<double> start = x;
    SolveReport report = solveSparseLM(&problem, 0, false, &x, nullptr, &recorder, nullptr);
    EXPECT_EQ(report.stopReason, SPLM_STOP_ITMAX);
    EXPECT_EQ(x, start);
    EXPECT_TRUE(recorder.stops.empty());

    QVector<double> ones(4, 1.0);
    report = solveSparseLM(&problem, 10, false, &ones, nullptr, &recorder, nullptr);
    EXPECT_EQ(report.stopReason, SPLM_STOP_SMALL_RESIDUAL);
    EXPECT_EQ(report.iterations, 0);
    EXPECT_TRUE(recorder.stops.empty());
}

// Each case must come back as a reported failure, with no exception leaving the solve and the
// variables as they were. In the last case 4 residuals match 4 variables, so the count passes and
// the unused variable 2 is what stops it.
TEST(SparseLMBackendTest, FailuresAreReturnedAndNeverTakenForConvergence)
{
    BlockTypeAutoDiff<ThrowingFunctor> throwing({}, 2, 2, 0);
    BlockTypeAutoDiff<RosenbrockFunctor> rosen({}, 2, 2, 0);
    const QVector<double> data;
    struct Case
    {
        const char* name;
        QVector<BlockTypeBlock> blocks;
        int variables;
        int reason;
    } cases[] = {
        {"problem throws", {BlockTypeBlock(&throwing, &data, 0, {0, 1})}, 2, SPLM_STOP_INVALID_PROBLEM},
        {"index beyond variables", {BlockTypeBlock(&rosen, &data, 0, {0, 4})}, 3, SPLM_STOP_INVALID_ARGUMENTS},
        {"fewer residuals than variables", {BlockTypeBlock(&rosen, &data, 0, {0, 1})}, 3, SPLM_STOP_INVALID_ARGUMENTS},
        {"variable in no block",
         {BlockTypeBlock(&rosen, &data, 0, {0, 1}), BlockTypeBlock(&rosen, &data, 0, {1, 3})},
         4,
         SPLM_STOP_EMPTY_COLUMN},
    };
    for (const Case& c : cases) {
        ProblemBlockType problem(c.blocks);
        // At 0.5 the Rosenbrock residuals are 2.5 and 0.5, so an accepted step would change x and
        // show up in the comparison with start.
        QVector<double> x(c.variables, 0.5);
        const QVector<double> start = x;
        SolveReport report;
        EXPECT_NO_THROW(report = solveSparseLM(&problem, 20, false, &x, nullptr, nullptr, nullptr)) << c.name;
        EXPECT_EQ(report.stopReason, c.reason) << c.name;
        EXPECT_FALSE(report.succeeded()) << c.name;
        EXPECT_EQ(x, start) << c.name;
    }
    ProblemBlockType problem({BlockTypeBlock(&throwing, &data, 0, {0, 1})});
    QVector<double> x(2, 0.0);
    EXPECT_EQ(solveSparseLM(&problem, 5, false, &x, nullptr, nullptr, nullptr).message, "bad block");
}

// Three kinds of imperfect pattern: the right size with entries missing is solved as if complete,
// an empty one is filled in, and one of another size is refused.
TEST(SparseLMBackendTest, PatternMissingCouplingsFallsBackToTheRightSolution)
{
    Rosenbrock r(50);
    ProblemBlockType problem(r.blocks);
    // Diagonal only: every coupling between neighbours is missing.
    SparseLMBackend::HessianPattern diagonal(50);
    for (int i = 0; i < 50; ++i)
        diagonal[i][i] = 1;
    QVector<double> withDiagonal = Rosenbrock::classicStart(50);
    QVector<double> withFull = withDiagonal;
    SparseLMBackend::HessianPattern full = SparseLMBackend::computeHessianPattern(&problem, 50);
    // The chain may still be short of its minimum after 30 iterations, so the two runs are
    // compared with each other and not with ones.
    const SolveReport a = solveSparseLM(&problem, 30, false, &withDiagonal, &diagonal, nullptr, tightOptions);
    const SolveReport b = solveSparseLM(&problem, 30, false, &withFull, &full, nullptr, tightOptions);
    EXPECT_EQ(a.stopReason, b.stopReason);
    EXPECT_EQ(a.iterations, b.iterations);
    for (int i = 0; i < 50; ++i)
        EXPECT_DOUBLE_EQ(withDiagonal[i], withFull[i]);

    // An empty pattern is filled for the next solve.
    SparseLMBackend::HessianPattern empty;
    QVector<double> again = Rosenbrock::classicStart(50);
    solveSparseLM(&problem, 30, false, &again, &empty, nullptr, tightOptions);
    EXPECT_TRUE(compareHessianPatterns(empty, full));
    EXPECT_EQ(again, withFull);

    // A pattern sized for another problem is refused.
    SparseLMBackend::HessianPattern small(10);
    QVector<double> x = Rosenbrock::classicStart(50);
    EXPECT_EQ(solveSparseLM(&problem, 30, false, &x, &small, nullptr, tightOptions).stopReason,
              SPLM_STOP_PATTERN_MISMATCH);
}

// The solver object gets its observer and is prepared before solve, which returns success as a
// bool. The tolerance is wider here because tightOptions is not passed.
TEST(SparseLMBackendTest, SolverInterfaceRunsTheSameSolve)
{
    Rosenbrock r(10);
    ProblemBlockType problem(r.blocks);
    Recorder recorder;
    SparseLMBackend::SparseLMSolver solver(200, false, nullptr);
    solver.setUpdateFunctor(&recorder);
    solver.prepare();
    QVector<double> x = Rosenbrock::classicStart(10);
    EXPECT_TRUE(solver.solve(&problem, &x));
    EXPECT_FALSE(recorder.stops.empty());
    for (double v : x)
        EXPECT_NEAR(v, 1.0, 1e-4);
}

// Code 0 is what the observer hears while a solve goes on; as a final reason it gets the fallback
// text.
TEST(SparseLMBackendTest, StopReasonTexts)
{
    EXPECT_EQ(SparseLMBackend::stopReasonText(3), "stopped by itmax");
    EXPECT_EQ(SparseLMBackend::stopReasonText(7), "stopped by invalid (i.e. NaN or Inf) \"func\" values. User error");
    EXPECT_EQ(SparseLMBackend::stopReasonText(0), "UNKNOWN reason. Possibly memory error");
}

// The context writes the Jacobian's structure into the core's arrays once;
// arrays it has not written get the structure written anew, so both
// evaluations agree entry for entry.
TEST(SparseLMBackendTest, JacobianStructureIsWrittenIntoNewArraysAfterItsCopyWent)
{
    Rosenbrock r(5);
    ProblemBlockType problem(r.blocks);
    SparseLMBackend::SolveContext ctx;
    ctx.problem = &problem;
    const int rows = problem.residualCount();
    const int nnz = OptimizationFramework::computeJacobianPattern(&problem).offsets.back();
    QVector<double> x = Rosenbrock::classicStart(5);
    struct Arrays
    {
        std::vector<int> rowPointers, columns;
        std::vector<double> values;
    } first, second;
    // Both sets of arrays stay alive through the loop, so the second call is sure to get other
    // addresses than the first.
    for (Arrays* a : {&first, &second}) {
        // -1 is neither a row offset nor a column, so second arrays left unwritten would differ
        // from the first ones.
        a->rowPointers.assign(size_t(rows) + 1, -1);
        a->columns.assign(size_t(nnz), -1);
        a->values.assign(size_t(nnz), 0.0);
        splm_crsm jac{rows, 5, nnz, a->values.data(), a->columns.data(), a->rowPointers.data()};
        SparseLMBackend::evaluateJacobian(x.data(), &jac, 5, rows, &ctx);
        EXPECT_EQ(jac.nnz, nnz);
    }
    EXPECT_FALSE(ctx.failed);
    EXPECT_EQ(second.rowPointers, first.rowPointers);
    EXPECT_EQ(second.columns, first.columns);
    EXPECT_EQ(second.values, first.values);
    // d r0 / d v0 of the first block: -20 v0.
    EXPECT_DOUBLE_EQ(first.values[0], -20.0 * x[0]);
}

// A cancel set by the observer after the third iteration ends the solve before the
// fourth, as cancelled (a failure), with the variables of the third: those of the
// same solve stopped by an iteration limit of three. The observer hears no more.
TEST(SparseLMBackendTest, CancelEndsTheSolveBeforeItsNextIterationWithTheLastAcceptedStep)
{
    Rosenbrock r(6);
    ProblemBlockType problem(r.blocks);
    QVector<double> limited = Rosenbrock::classicStart(6);
    // The reference for the cancelled run: same start and options, ended by the limit after three
    // iterations.
    const SolveReport three = solveSparseLM(&problem, 3, false, &limited, nullptr, nullptr, tightOptions);
    ASSERT_EQ(three.stopReason, SPLM_STOP_ITMAX);

    struct CancellingRecorder : Recorder
    {
        Velm::CancelToken cancel;
        void operator()(const double* variables, int count, int stopCode) override
        {
            // The base call comes first so that stops already counts this iteration. Tested before
            // it, the size would be 2 on the third call and the cancel would come one iteration
            // late.
            Recorder::operator()(variables, count, stopCode);
            if (stops.size() == 3)
                cancel.cancel();
        }
    } recorder;
    QVector<double> x = Rosenbrock::classicStart(6);
    const SolveReport report =
        solveSparseLM(&problem, 500, false, &x, nullptr, &recorder, tightOptions, 1, nullptr, nullptr, recorder.cancel);
    EXPECT_EQ(report.stopReason, SPLM_STOP_CANCELLED);
    EXPECT_FALSE(report.succeeded());
    EXPECT_EQ(report.iterations, 3);
    EXPECT_EQ(int(recorder.stops.size()), 3);
    // Exact equality: a fourth step, even a tiny one, would fail here.
    EXPECT_EQ(x, limited);
    EXPECT_EQ(SparseLMBackend::stopReasonText(SPLM_STOP_CANCELLED), "cancelled");
}
