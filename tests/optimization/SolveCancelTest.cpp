// A cancel set from inside a stage of a solve: the stage returns within a few
// more of its steps, and no later stage of the solve starts (no trial step, no
// observer call); the solve ends as cancelled with the variables it started from.
#include "mesh/VCompressedRows.h"
#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/HessianPattern.h"
#include "optimization/LargeBlockPool.h"
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/ProblemEvaluation.h"
#include "optimization/SparseLMBackend.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "services/threads/CancelToken.h"
#include "services/threads/LateRelease.h"
#include "tests/support/ReleaseGate.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <future>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

using Block::BlockTypeAutoDiff;
using Block::BlockTypeBlock;
using OptimizationFramework::ProblemBlockType;
using SparseLMBackend::SolveReport;

namespace {

// What the blocks of one problem count, and the evaluation at which they
// cancel (0: never).
struct BlockCounts
{
    std::atomic<int> residualBlocks{0};
    std::atomic<int> jacobianBlocks{0};
    int cancelAtResidualBlock = 0;
    int cancelAtJacobianBlock = 0;
    Velm::CancelToken cancel;
};

// Two residuals a . (x_i, x_i+1) - b per block, from six numbers of data; the
// residuals' evaluations and the Jacobians' (dual numbers) are counted.
struct CountingLinearPair
{
    BlockCounts* counts;
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        if (std::is_same<T, double>::value) {
            if (++counts->residualBlocks == counts->cancelAtResidualBlock)
                counts->cancel.cancel();
        } else if (++counts->jacobianBlocks == counts->cancelAtJacobianBlock) {
            counts->cancel.cancel();
        }
        r[0] = T(data[0]) * v[0] + T(data[1]) * v[1] - T(data[2]);
        r[1] = T(data[3]) * v[0] + T(data[4]) * v[1] - T(data[5]);
    }
};

// A chain of n - 1 blocks over n variables: x_i+1 - x_i = 1 with weight 1, and
// a weak pull of every x_i towards 0; the weak pull makes the normal equations
// ill-conditioned, so conjugate gradients take many iterations.
struct Chain
{
    explicit Chain(int n, BlockCounts* counts) : type({counts}, 2, 2, 6)
    {
        const double weak = 1e-4;
        for (int i = 0; i + 1 < n; ++i) {
            const int offset = data.size();
            data << -1.0 << 1.0 << 1.0 << weak << 0.0 << 0.0;
            blocks.append(BlockTypeBlock(&type, &data, offset, {i, i + 1}));
        }
        // The last variable's own pull.
        const int offset = data.size();
        data << 0.0 << weak << 0.0 << 0.0 << 0.0 << 0.0;
        blocks.append(BlockTypeBlock(&type, &data, offset, {n - 2, n - 1}));
    }
    BlockTypeAutoDiff<CountingLinearPair> type;
    QVector<double> data;
    QVector<BlockTypeBlock> blocks;
};

// Rosenbrock's two residuals 10 (y - x^2) and 1 - x in one block, counted.
struct CountingRosenbrock
{
    BlockCounts* counts;
    template <typename T>
    void operator()(const double*, const T* v, T* r) const
    {
        if (std::is_same<T, double>::value && ++counts->residualBlocks == counts->cancelAtResidualBlock)
            counts->cancel.cancel();
        r[0] = T(10.0) * (v[1] - v[0] * v[0]);
        r[1] = T(1.0) - v[0];
    }
};

struct Observer : OptimizationFramework::OptimizationUpdateFunctor
{
    int calls = 0;
    void operator()(const double*, int, int) override { ++calls; }
};

// tau 1e-9: the damping adds almost nothing to the normal equations.
const double options[6] = {1e-9, 1e-15, 1e-15, 0.0, 1e-3, 1.0};

} // namespace

// Cancelled at the n-th residual block of the start's evaluation or the n-th
// block of the first Jacobian, on the OpenMP threads: every thread begins no
// block after it reads the cancel, so at most one block per thread follows.
TEST(SolveCancel, ACancelInsideTheBlockLoopsEndsThemWithinABlockPerThread)
{
    struct Case
    {
        const char* stage;
        int atResidualBlock;
        int atJacobianBlock;
    };
    const int n = 4000; // as many blocks: the loops run on the threads
    for (const Case& c : {Case{"residuals", 100, 0}, Case{"Jacobian", 0, 100}}) {
        SCOPED_TRACE(c.stage);
        BlockCounts counts;
        counts.cancelAtResidualBlock = c.atResidualBlock;
        counts.cancelAtJacobianBlock = c.atJacobianBlock;
        Chain chain(n, &counts);
        ProblemBlockType problem(chain.blocks);
        problem.setConcurrentEvaluation(true);
        QVector<double> x(n, 0.5);
        const QVector<double> start = x;
        Observer observer;
        const SolveReport report = SparseLMBackend::solveSparseLM(&problem, 10, false, &x, nullptr, &observer, options,
                                                                  1, nullptr, nullptr, counts.cancel);
        const int threads = omp_get_max_threads();
        EXPECT_EQ(report.stopReason, SPLM_STOP_CANCELLED);
        if (c.atResidualBlock > 0) {
            EXPECT_LE(counts.residualBlocks.load(), c.atResidualBlock + threads);
            EXPECT_EQ(counts.jacobianBlocks.load(), 0);
        } else {
            EXPECT_LE(counts.jacobianBlocks.load(), c.atJacobianBlock + threads);
            // Only the start's residuals: no trial step was evaluated.
            EXPECT_EQ(counts.residualBlocks.load(), chain.blocks.size());
        }
        EXPECT_EQ(report.linearSolves, 0);
        EXPECT_EQ(observer.calls, 0);
        EXPECT_EQ(x, start);
    }
}

// Cancelled after the n-th conjugate-gradient iteration of the first step
// (heard through the solver's working reports: one after the start's
// residuals, one after the Jacobian, then one per iteration): the solve of the step
// ends before the next iteration, no trial step is evaluated and the observer
// hears nothing.
TEST(SolveCancel, ACancelDuringConjugateGradientsEndsTheStepSolveAtTheNextIteration)
{
    BlockCounts counts;
    const int n = 2000;
    Chain chain(n, &counts);
    ProblemBlockType problem(chain.blocks);
    struct Working
    {
        int calls = 0;
        int cancelAt = 0;
        Velm::CancelToken cancel;
    } working;
    const int iteration = 10;
    working.cancelAt = 2 + iteration;
    working.cancel = counts.cancel;
    SparseLMBackend::IterativeStepSolve steps;
    steps.minimumUnknowns = 1;
    steps.blockSize = 1;
    steps.tolerance = 1e-12;
    steps.maxIterations = 100000;
    steps.working = [](void* data) {
        auto* w = static_cast<Working*>(data);
        if (++w->calls == w->cancelAt)
            w->cancel.cancel();
    };
    steps.workingData = &working;

    // The same step solved to its end takes far more iterations than that.
    {
        BlockCounts uncancelled;
        Chain free(n, &uncancelled);
        ProblemBlockType freeProblem(free.blocks);
        QVector<double> x(n, 0.5);
        SparseLMBackend::IterativeStepSolve quiet = steps;
        quiet.working = nullptr;
        const SolveReport full =
            SparseLMBackend::solveSparseLM(&freeProblem, 1, false, &x, nullptr, nullptr, options, 1, nullptr, &quiet);
        ASSERT_GT(full.iterativeIterations, 10 * iteration);
    }

    QVector<double> x(n, 0.5);
    const QVector<double> start = x;
    Observer observer;
    const SolveReport report = SparseLMBackend::solveSparseLM(&problem, 10, false, &x, nullptr, &observer, options, 1,
                                                              nullptr, &steps, counts.cancel);
    EXPECT_EQ(report.stopReason, SPLM_STOP_CANCELLED);
    EXPECT_EQ(report.iterativeSolves, 1);
    EXPECT_GE(report.iterativeIterations, iteration);
    EXPECT_LE(report.iterativeIterations, iteration + 1);
    EXPECT_EQ(working.calls, working.cancelAt);
    EXPECT_EQ(counts.residualBlocks.load(), chain.blocks.size()); // the start's only
    EXPECT_EQ(observer.calls, 0);
    EXPECT_EQ(x, start);
}

// A cancel that the evaluation of a trial step does not see (set by its last
// block, after the loop's read) and a step that is rejected: nothing but the
// core's own read before each damped solve stands between the cancel and a
// second factorisation, the long part of an iteration whose evaluations are
// cheap. The solve ends after one factorisation and two evaluations.
TEST(SolveCancel, ACancelAfterARejectedStepsEvaluationStartsNoFurtherFactorisation)
{
    BlockCounts counts;
    BlockTypeAutoDiff<CountingRosenbrock> type({&counts}, 2, 2, 0);
    const QVector<double> data;
    ProblemBlockType problem(QVector<BlockTypeBlock>{BlockTypeBlock(&type, &data, 0, {0, 1})});
    // From (-1.2, 1), |e|^2 = 24.2, the nearly undamped step goes to x = 1,
    // y = 1.44 - 2.4 * 2.2 = -3.84, where |e|^2 = 48.4^2: rejected.
    const QVector<double> start{-1.2, 1.0};
    {
        BlockCounts quiet;
        BlockTypeAutoDiff<CountingRosenbrock> uncounted({&quiet}, 2, 2, 0);
        ProblemBlockType free(QVector<BlockTypeBlock>{BlockTypeBlock(&uncounted, &data, 0, {0, 1})});
        QVector<double> x = start;
        const SolveReport one = SparseLMBackend::solveSparseLM(&free, 1, false, &x, nullptr, nullptr, options, 1);
        ASSERT_GT(one.linearSolves, 1); // the first step was rejected
    }
    counts.cancelAtResidualBlock = 2; // the start's evaluation, then the first trial's
    QVector<double> x = start;
    Observer observer;
    const SolveReport report = SparseLMBackend::solveSparseLM(&problem, 10, false, &x, nullptr, &observer, options, 1,
                                                              nullptr, nullptr, counts.cancel);
    EXPECT_EQ(report.stopReason, SPLM_STOP_CANCELLED);
    EXPECT_EQ(report.linearSolves, 1);
    EXPECT_EQ(counts.residualBlocks.load(), 2);
    EXPECT_EQ(observer.calls, 0);
    EXPECT_EQ(x, start);
}

// Normal equations formed under a cancel that reads true start no run of
// columns: J^T J and J^T e keep what they held, and the call says it was cut short.
TEST(SolveCancel, NormalEquationsUnderACancelLeaveTheirOutputsAlone)
{
    // J = [1 2; 3 4; 5 6] in rows.
    std::vector<int> rowPointers{0, 2, 4, 6};
    std::vector<int> columns{0, 1, 0, 1, 0, 1};
    std::vector<double> values{1, 2, 3, 4, 5, 6};
    splm_crsm J{3, 2, 6, values.data(), columns.data(), rowPointers.data()};
    splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
    ASSERT_EQ(splm_setup_AtA_crsA(&J, 0, &AtA, 1), 0);
    const double e[3] = {1, 1, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        Velm::CancelToken cancel;
        if (cancelled)
            cancel.cancel();
        std::fill(AtA.values, AtA.values + AtA.nnz, 7.0);
        double g[2] = {nan, nan};
        EXPECT_EQ(splm_normal_eqs_crsA(&J, 0, &AtA, 1, e, g, cancel), cancelled ? SPLM_NORMAL_EQS_CANCELLED : 0);
        if (cancelled) {
            EXPECT_TRUE(std::isnan(g[0]) && std::isnan(g[1]));
            for (int k = 0; k < AtA.nnz; ++k)
                EXPECT_EQ(AtA.values[k], 7.0);
        } else {
            // J^T e = (9, 12), J^T J's lower triangle (35, 44, 56).
            EXPECT_EQ(g[0], 9.0);
            EXPECT_EQ(g[1], 12.0);
            EXPECT_EQ(AtA.values[0], 35.0);
        }
    }
    splm_ccsm_free(&AtA);
}

// Preparing the products without J^T J indexes J's structure (a second or more
// on a fine level): under a cancel that reads true it ends without a usable index
// and says it was cancelled.
TEST(SolveCancel, TheJacobianIndexOfConjugateGradientsIsNotMadeUnderACancel)
{
    // J = [1 2; 3 4; 5 6] in rows, one block per column.
    std::vector<int> rowPointers{0, 2, 4, 6};
    std::vector<int> columns{0, 1, 0, 1, 0, 1};
    std::vector<double> values{1, 2, 3, 4, 5, 6};
    splm_crsm J{3, 2, 6, values.data(), columns.data(), rowPointers.data()};
    const double e[3] = {1, 1, 1};
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        Velm::CancelToken cancel;
        if (cancelled)
            cancel.cancel();
        splm_pcg_work* work = nullptr;
        double g[2] = {0, 0};
        double largest = 0.0;
        int empty = -2;
        const int prepared = splm_pcg_jacobian_prepare(&J, 0, 1, e, g, &largest, &empty, &work, cancel);
        EXPECT_EQ(prepared, cancelled ? SPLM_AXB_CANCELLED : 0);
        if (!cancelled) {
            EXPECT_EQ(g[0], 9.0);
            EXPECT_EQ(largest, 56.0);
        }
        splm_pcg_work_free(&work);
    }
}

// The Jacobian's structure (counted at a solve's start and written at its first
// Jacobian: a pass over millions of blocks on a fine level) is not gone through
// under a cancel that reads true, and both passes say they were cut short.
TEST(SolveCancel, TheJacobianStructureIsNotGoneThroughUnderACancel)
{
    BlockCounts counts;
    Chain chain(100, &counts);
    ProblemBlockType problem(chain.blocks);
    const OptimizationFramework::JacobianPatternSize full = OptimizationFramework::jacobianPatternSize(&problem);
    ASSERT_EQ(full.rows, 200);
    std::vector<int> rowPointers(size_t(full.rows) + 1, -1), columns(size_t(full.entries), -1);
    EXPECT_FALSE(full.cancelled);
    counts.cancel.cancel();
    const OptimizationFramework::JacobianPatternSize cut =
        OptimizationFramework::jacobianPatternSize(&problem, counts.cancel);
    EXPECT_EQ(cut.rows, 0);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_FALSE(
        OptimizationFramework::writeJacobianPattern(&problem, rowPointers.data(), columns.data(), counts.cancel));
    EXPECT_EQ(rowPointers[1], -1);
    EXPECT_EQ(columns[0], -1);
}

// A level's normal-equation structure (made beside the fit of the level before,
// and waited for when the run ends) is not made under a cancel that reads true.
TEST(SolveCancel, ALevelStructureIsNotMadeUnderACancel)
{
    // Three nodes in a chain 0 - 1 - 2.
    const Velm::VCompressedRows<int> graph(QVector<int>{0, 1, 3, 4}, QVector<int>{1, 0, 2, 1});
    const Velm::VCompressedRows<int> influences(QVector<int>{0, 1, 2, 3}, QVector<int>{0, 1, 2});
    Velm::CancelToken cancel;
    const auto made = SparseLMBackend::nodeGraphLowerStructure(graph, influences, {}, cancel);
    EXPECT_EQ(made.order, 18);
    EXPECT_FALSE(made.cancelled);
    EXPECT_FALSE(made.rowIndices.empty());
    cancel.cancel();
    const auto cut = SparseLMBackend::nodeGraphLowerStructure(graph, influences, {}, cancel);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_NE(cut.order, 18);
    EXPECT_TRUE(cut.rowIndices.empty());
}

// The two passes over every block that each evaluation makes say whether a cancel
// cut them short, so that the solve reads their status, not the token again.
TEST(SolveCancel, ABlockPassCutShortByACancelSaysSo)
{
    BlockCounts counts;
    Chain chain(100, &counts);
    ProblemBlockType problem(chain.blocks);
    const Velm::VCompressedRows<int> structure = OptimizationFramework::computeJacobianPattern(&problem);
    const QVector<double> x(100, 0.5);
    std::vector<double> residuals(200), values(size_t(structure.items.size()));
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        Velm::CancelToken cancel;
        if (cancelled)
            cancel.cancel();
        EXPECT_EQ(OptimizationFramework::computeProblemResiduals(x.constData(), residuals.data(), &problem, cancel),
                  !cancelled);
        EXPECT_EQ(assembleSparseJacobian(&problem, x.constData(), structure.offsets.data(), structure.items.data(),
                                         values.data(), cancel),
                  !cancelled);
    }
}

// A cancelled solve leaves its arrays to be freed after it has returned, by the late
// release: handed over by the solve itself, or left to the caller that asks for them
// and hands them over with the rest of its run. While the release thread is held the
// solve's Jacobian (its values alone over a megabyte, from the pool of large blocks)
// is still in use after the return; left to the caller, it stays in use until the
// caller hands it over, also once the release has gone on. Once released, no block of
// the solve is in use, and none of those the release freed is kept: all given back.
TEST(SolveCancel, ACancelledSolveFreesItsArraysAfterItHasReturned)
{
    using testsupport::Gate;
    const int n = 40000; // 2 residuals of 2 entries per block: 1.3 MB of values
    const std::size_t jacobianValues = std::size_t(4 * n) * sizeof(double);
    for (const bool leftToTheCaller : {false, true}) {
        SCOPED_TRACE(leftToTheCaller ? "left to the caller" : "handed over by the solve");
        BlockCounts counts;
        counts.cancelAtJacobianBlock = 100;
        Chain chain(n, &counts);
        ProblemBlockType problem(chain.blocks);
        QVector<double> x(n, 0.5);
        SparseLMBackend::releaseKeptLargeBlocks();
        Velm::waitForLateReleases();
        const SparseLMBackend::LargeBlockPoolStatistics before = SparseLMBackend::largeBlockPoolStatistics();
        std::promise<void> open;
        Velm::releaseLater(Gate{open.get_future().share()});
        Velm::LateReleaseItem left;
        const SolveReport report =
            SparseLMBackend::solveSparseLM(&problem, 10, false, &x, nullptr, nullptr, options, 1, nullptr, nullptr,
                                           counts.cancel, leftToTheCaller ? &left : nullptr);
        const SparseLMBackend::LargeBlockPoolStatistics returned = SparseLMBackend::largeBlockPoolStatistics();
        open.set_value();
        Velm::waitForLateReleases();
        const std::size_t releasedBySolve = SparseLMBackend::largeBlockPoolStatistics().liveBytes;
        EXPECT_EQ(bool(left), leftToTheCaller);
        Velm::releaseLater(std::move(left));
        Velm::waitForLateReleases();
        const SparseLMBackend::LargeBlockPoolStatistics released = SparseLMBackend::largeBlockPoolStatistics();
        EXPECT_EQ(report.stopReason, SPLM_STOP_CANCELLED);
        EXPECT_GE(returned.liveBytes, before.liveBytes + jacobianValues);
        if (leftToTheCaller) {
            EXPECT_GE(releasedBySolve, before.liveBytes + jacobianValues);
        } else {
            EXPECT_EQ(releasedBySolve, before.liveBytes);
        }
        EXPECT_EQ(released.liveBytes, before.liveBytes);
        // What the solve freed as it ran stays kept for a later one; what the release
        // freed is not kept.
        EXPECT_EQ(released.keptBytes, returned.keptBytes);
    }
}
