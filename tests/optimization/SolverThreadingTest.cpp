// Threads in the solve: the OpenMP serial scope around a factorisation, the
// BLAS thread count taken from the machine's load, solves on several BLAS
// threads against the single-threaded factorisation of the same problem,
// and blocks evaluated on several threads against one.
#include "optimization/BlasThreads.h"
#include "optimization/HessianPattern.h"
#include "optimization/ProblemEvaluation.h"
#include "optimization/SerialOpenMpScope.h"
#include "optimization/SparseLMBackend.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "tests/support/BusyNeighbours.h"
#include "tests/support/DeformationTestProblem.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

using SparseLMBackend::SerialOpenMpScope;

namespace {

int teamSize()
{
    int size = 0;
#pragma omp parallel num_threads(4)
    {
#pragma omp single
        size = omp_get_num_threads();
    }
    return size;
}

} // namespace

TEST(SerialOpenMpScope, RegionsRunOnOneThreadUntilTheLastScopeCloses)
{
    const int outside = teamSize();
    ASSERT_GT(outside, 1) << "the runtime gives no team here; nothing to show";
    {
        SerialOpenMpScope first;
        EXPECT_EQ(teamSize(), 1);
        // A scope opened and closed on another thread meanwhile restores nothing.
        std::thread([] { SerialOpenMpScope other; }).join();
        EXPECT_EQ(teamSize(), 1);
        {
            SerialOpenMpScope nested;
            EXPECT_EQ(teamSize(), 1);
        }
        EXPECT_EQ(teamSize(), 1);
    }
    EXPECT_EQ(teamSize(), outside);
}

TEST(BlasThreads, CountForTheLoadStaysWithinItsBounds)
{
    const int limit = omp_get_max_threads();
    const int blasSetting = SparseLMBackend::BlasThreadScope::currentThreads();
    for (int maximum : {1, 2, 3, 0, -5, 1 << 20}) {
        const int bound = std::max(maximum <= 0 ? limit : std::min(maximum, limit), 1);
        const int processors = SparseLMBackend::freeProcessorCount(maximum);
        EXPECT_GE(processors, 1) << maximum;
        EXPECT_LE(processors, bound) << maximum;
        const int threads = SparseLMBackend::blasThreadsForLoad(maximum);
        EXPECT_GE(threads, 1) << maximum;
        EXPECT_LE(threads, std::min(bound, std::max(blasSetting, 1))) << maximum;
    }
}

TEST(SolverTeams, EveryProcessorWithinTheCap)
{
    struct Case
    {
        int processors, maximum, team;
    };
    for (const Case& c : {Case{8, 0, 8}, Case{8, -3, 8}, Case{8, 3, 3}, Case{2, 16, 2}, Case{1, 0, 1}, Case{0, 0, 1}})
        EXPECT_EQ(SparseLMBackend::solverTeamSize(c.processors, c.maximum), c.team)
            << c.processors << " processors, at most " << c.maximum;
}

// On a machine its neighbours keep busy, the free processors fall to one,
// but a solve's team keeps every processor: the kernel shares them out, and
// a team of one would get a single share of many.
TEST(SolverTeams, BusyNeighboursLeaveTheTeamWhole)
{
    const int processors = omp_get_num_procs();
    if (std::min(processors, omp_get_max_threads()) < 2)
        GTEST_SKIP() << "one processor: no team to keep";
    OrlimTest::BusyNeighbours busy;
    ASSERT_TRUE(busy.waitUntilOneProcessorIsFree()) << "the busy processes never showed as runnable";
    EXPECT_EQ(SparseLMBackend::solverTeamSize(0), std::min(processors, omp_get_max_threads()));
    EXPECT_GT(SparseLMBackend::solverTeamSize(0), 1);
}

// A deformation sheet large enough for supernodes that BLAS splits over its
// threads: every thread setting walks the same iterations to the same
// variables, to rounding, as the factorisation on one thread.
TEST(SolverThreading, BlasThreadSettingsGiveTheSingleThreadedSolution)
{
    const auto problem = OrlimTest::makeDeformationProblem(28, 28);
    OptimizationFramework::ProblemBlockType blocks(problem->blocks);
    SparseLMBackend::HessianPattern pattern = SparseLMBackend::computeHessianPattern(&blocks, 6 * problem->nodeCount);
    const double options[6] = {1e-4, 0.0, 1e-10, 0.0, 1e-3, 1.0};
    auto solve = [&](int blasThreads, QVector<double>& x) {
        x = problem->startVariables();
        SparseLMBackend::SymbolicAnalysisCache cache;
        return SparseLMBackend::solveSparseLM(&blocks, 4, false, &x, &pattern, nullptr, options, blasThreads, &cache);
    };
    QVector<double> reference;
    const SparseLMBackend::SolveReport one = solve(1, reference);
    ASSERT_TRUE(one.succeeded());
    double scale = 0.0;
    for (double v : reference)
        scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 1e-3);
    for (int threads : {2, 4, -64, 0}) {
        QVector<double> x;
        const SparseLMBackend::SolveReport report = solve(threads, x);
        EXPECT_EQ(report.iterations, one.iterations) << threads;
        EXPECT_EQ(report.linearSolves, one.linearSolves) << threads;
        EXPECT_NEAR(report.finalSquaredNorm, one.finalSquaredNorm, 1e-10 * one.initialSquaredNorm) << threads;
        double largest = 0.0;
        for (int i = 0; i < x.size(); ++i)
            largest = std::max(largest, std::fabs(x[i] - reference[i]));
        EXPECT_LT(largest, 1e-10 * scale) << threads;
    }
}

TEST(SolverThreading, ConcurrentBlocksGiveTheSameResidualsAndJacobianToTheBit)
{
    const auto problem = OrlimTest::makeDeformationProblem(28, 28);
    OptimizationFramework::ProblemBlockType blocks(problem->blocks);
    ASSERT_GT(blocks.blockCount(), 4096);
    QVector<double> x = problem->startVariables();
    for (int i = 0; i < x.size(); ++i)
        x[i] = 0.01 * std::sin(0.37 * i);
    const Velm::VCompressedRows<int> structure = OptimizationFramework::computeJacobianPattern(&blocks);
    auto evaluate = [&](bool concurrent, std::vector<double>& residuals, std::vector<double>& jacobian) {
        blocks.setConcurrentEvaluation(concurrent);
        residuals.assign(size_t(blocks.residualCount()), -1.0);
        jacobian.assign(structure.items.size(), -1.0);
        OptimizationFramework::computeProblemResiduals(x.constData(), residuals.data(), &blocks);
        assembleSparseJacobian(&blocks, x.constData(), structure.offsets.data(), structure.items.data(),
                               jacobian.data());
    };
    std::vector<double> residuals, jacobian, concurrentResiduals, concurrentJacobian;
    evaluate(false, residuals, jacobian);
    evaluate(true, concurrentResiduals, concurrentJacobian);
    EXPECT_EQ(std::memcmp(residuals.data(), concurrentResiduals.data(), residuals.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(jacobian.data(), concurrentJacobian.data(), jacobian.size() * sizeof(double)), 0);
}

namespace {

// Residual v - data[0]; throws for a block whose data[1] is set.
struct FailingAtOneBlockFunctor
{
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        if (data[1] != 0.0)
            throw std::runtime_error("block failed on a worker thread");
        r[0] = v[0] - T(data[0]);
    }
};

} // namespace

// An exception of a block evaluated on an OpenMP thread must reach the solve
// as a failure, not end the process.
TEST(SolverThreading, ExceptionOfAConcurrentBlockFailsTheSolve)
{
    const int n = 4000;
    Block::BlockTypeAutoDiff<FailingAtOneBlockFunctor> type({}, 1, 1, 2);
    QVector<double> data;
    QVector<Block::BlockTypeBlock> list;
    for (int i = 0; i < n; ++i) {
        data << double(i) << (i == 3001 ? 1.0 : 0.0);
        list.append(Block::BlockTypeBlock(&type, &data, 2 * i, {i}));
    }
    OptimizationFramework::ProblemBlockType problem(list);
    problem.setConcurrentEvaluation(true);
    QVector<double> x(n, 0.0);
    const SparseLMBackend::SolveReport report =
        SparseLMBackend::solveSparseLM(&problem, 5, false, &x, nullptr, nullptr, nullptr);
    EXPECT_FALSE(report.succeeded());
    EXPECT_EQ(report.stopReason, SPLM_STOP_INVALID_PROBLEM);
    EXPECT_EQ(report.message, QStringLiteral("block failed on a worker thread"));
    EXPECT_EQ(x, QVector<double>(n, 0.0));
}
