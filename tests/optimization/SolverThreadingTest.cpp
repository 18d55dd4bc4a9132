// Threads in the solve: the OpenMP serial scope around a factorisation, the
// BLAS thread count taken from the machine's load, and solves on several
// BLAS threads against the single-threaded factorisation of the same problem.
#include "optimization/BlasThreads.h"
#include "optimization/HessianPattern.h"
#include "optimization/SerialOpenMpScope.h"
#include "optimization/SparseLMBackend.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "tests/optimization/DeformationTestProblem.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <thread>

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
    for (int maximum : {1, 2, 3, 0, -5, 1 << 20}) {
        const int threads = SparseLMBackend::blasThreadsForLoad(maximum);
        const int bound = maximum <= 0 ? limit : std::min(maximum, limit);
        EXPECT_GE(threads, 1) << maximum;
        EXPECT_LE(threads, std::max(bound, 1)) << maximum;
    }
}

// A deformation sheet large enough for supernodes that BLAS splits over its
// threads: every thread setting walks the same iterations to the same
// variables, to rounding, as the factorisation on one thread.
TEST(SolverThreading, BlasThreadSettingsGiveTheSingleThreadedSolution)
{
    const auto problem = OrlimTest::makeDeformationProblem(28, 28);
    OptimizationFramework::ProblemBlockType blocks(problem->blocks);
    SparseLMBackend::HessianPattern pattern =
        SparseLMBackend::computeHessianPattern(&blocks, 6 * problem->nodeCount);
    const double options[6] = {1e-4, 0.0, 1e-10, 0.0, 1e-3, 1.0};
    auto solve = [&](int blasThreads, QVector<double>& x) {
        x = problem->startVariables();
        SparseLMBackend::SymbolicAnalysisCache cache;
        return SparseLMBackend::solveSparseLM(&blocks, 4, false, &x, &pattern, nullptr, options, blasThreads,
                                              &cache);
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
