#include "optimization/SymbolicAnalysisCache.h"
#include "optimization/HessianPattern.h"
#include "optimization/SparseLMBackend.h"
#include "tests/support/DeformationTestProblem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

using SparseLMBackend::HessianPattern;
using SparseLMBackend::SolveReport;
using SparseLMBackend::solveSparseLM;
using SparseLMBackend::SymbolicAnalysisCache;

namespace {

// Thresholds that never trigger: every solve runs its full iteration count.
const double fixedIterations[6] = {1e-4, 0.0, 1e-12, 0.0, 1e-3, 1.0};

struct Sheet
{
    std::unique_ptr<OrlimTest::DeformationProblem> source;
    std::unique_ptr<OptimizationFramework::ProblemBlockType> problem;
    HessianPattern pattern;
    Sheet(int width, int height)
        : source(OrlimTest::makeDeformationProblem(width, height)),
          problem(new OptimizationFramework::ProblemBlockType(source->blocks)),
          pattern(SparseLMBackend::computeHessianPattern(problem.get(), 6 * source->nodeCount))
    {}
    QVector<double> solve(SymbolicAnalysisCache* cache, SolveReport* report = nullptr)
    {
        QVector<double> x = source->startVariables();
        const SolveReport r = solveSparseLM(problem.get(), 3, false, &x, &pattern, nullptr, fixedIterations, 1, cache);
        EXPECT_TRUE(r.succeeded()) << r.stopReason;
        EXPECT_EQ(r.iterations, 3);
        if (report)
            *report = r;
        return x;
    }
};

void expectSameVariables(const QVector<double>& a, const QVector<double>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12 * (1.0 + std::fabs(b[i]))) << i;
}

} // namespace

TEST(SymbolicAnalysisCacheTest, SolvesOfOnePatternShareOneAnalysisAndTheirResults)
{
    Sheet sheet(6, 5);
    const QVector<double> uncached = sheet.solve(nullptr);
    SymbolicAnalysisCache cache;
    EXPECT_EQ(cache.analyses(), 0);
    SolveReport first, second;
    expectSameVariables(sheet.solve(&cache, &first), uncached);
    EXPECT_EQ(cache.analyses(), 1);
    expectSameVariables(sheet.solve(&cache, &second), uncached);
    EXPECT_EQ(cache.analyses(), 1);
    EXPECT_EQ(second.finalSquaredNorm, first.finalSquaredNorm);
    EXPECT_EQ(second.linearSolves, first.linearSolves);
    cache.clear();
    EXPECT_EQ(cache.analyses(), 0);
    expectSameVariables(sheet.solve(&cache), uncached);
    EXPECT_EQ(cache.analyses(), 1);
}

TEST(SymbolicAnalysisCacheTest, AnotherPatternIsAnalysedAfresh)
{
    Sheet a(6, 5), b(5, 7);
    const QVector<double> uncachedB = b.solve(nullptr);
    SymbolicAnalysisCache cache;
    a.solve(&cache);
    expectSameVariables(b.solve(&cache), uncachedB);
    EXPECT_EQ(cache.analyses(), 2);
}

TEST(SymbolicAnalysisCacheTest, APatternGrownInPlaceIsAnalysedAfresh)
{
    Sheet sheet(5, 5);
    SymbolicAnalysisCache cache;
    sheet.solve(&cache);
    const int entries = cache.lowerStructure(sheet.pattern).columnPointers.back();
    // Couple the first and the last variable: a valid pattern with one more
    // lower entry, which the solve must use rather than the kept structure.
    const int last = sheet.pattern.size() - 1;
    sheet.pattern[0][last] = 1;
    sheet.pattern[last][0] = 1;
    const QVector<double> uncached = sheet.solve(nullptr);
    expectSameVariables(sheet.solve(&cache), uncached);
    EXPECT_EQ(cache.analyses(), 2);
    const SymbolicAnalysisCache::LowerStructure& grown = cache.lowerStructure(sheet.pattern);
    EXPECT_EQ(grown.columnPointers.back(), entries + 1);
    EXPECT_EQ(grown.rowIndices[size_t(grown.columnPointers[1] - 1)], last);
}

TEST(SymbolicAnalysisCacheTest, PatternWithAKeyOutsideTheVariablesIsRefused)
{
    Sheet sheet(4, 4);
    SymbolicAnalysisCache cache;
    sheet.pattern[3][sheet.pattern.size() + 2] = 1;
    QVector<double> x = sheet.source->startVariables();
    const SolveReport report =
        solveSparseLM(sheet.problem.get(), 3, false, &x, &sheet.pattern, nullptr, fixedIterations, 1, &cache);
    EXPECT_EQ(report.stopReason, SPLM_STOP_PATTERN_MISMATCH);
    EXPECT_EQ(x, sheet.source->startVariables());
    EXPECT_EQ(cache.lowerStructure(sheet.pattern).order, -1);
}

// A structure handed to the cache stands for the map pattern: the same
// variables, one analysis for all solves; a structure that lacks couplings
// still gives the right answer through the Jacobian's own structure.
TEST(SymbolicAnalysisCacheTest, GivenStructureSolvesLikeItsPattern)
{
    Sheet sheet(6, 5);
    const QVector<double> withPattern = sheet.solve(nullptr);
    SymbolicAnalysisCache cache;
    cache.setLowerStructure(SparseLMBackend::lowerStructureOf(sheet.pattern));
    for (int run = 0; run < 2; ++run) {
        QVector<double> x = sheet.source->startVariables();
        const SolveReport r =
            solveSparseLM(sheet.problem.get(), 3, false, &x, nullptr, nullptr, fixedIterations, 1, &cache);
        EXPECT_TRUE(r.succeeded()) << r.stopReason;
        expectSameVariables(x, withPattern);
    }
    EXPECT_EQ(cache.analyses(), 1);
    ASSERT_NE(cache.givenStructure(), nullptr);

    // Only the diagonal: every coupling missing.
    SymbolicAnalysisCache::LowerStructure diagonal;
    diagonal.order = sheet.pattern.size();
    diagonal.entryCount = diagonal.order;
    for (int j = 0; j <= diagonal.order; ++j)
        diagonal.columnPointers.push_back(j);
    for (int j = 0; j < diagonal.order; ++j)
        diagonal.rowIndices.push_back(j);
    cache.setLowerStructure(diagonal);
    QVector<double> x = sheet.source->startVariables();
    const SolveReport r =
        solveSparseLM(sheet.problem.get(), 3, false, &x, nullptr, nullptr, fixedIterations, 1, &cache);
    EXPECT_TRUE(r.succeeded()) << r.stopReason;
    expectSameVariables(x, withPattern);

    cache.clear();
    EXPECT_EQ(cache.givenStructure(), nullptr);
}

// The normal matrix and the normal equations' work that one solve leaves in
// the cache serve the next solve of the same structure from another start:
// nothing of the first solve's values (damping included) may leak into it.
TEST(SymbolicAnalysisCacheTest, KeptArraysServeASolveFromAnotherStart)
{
    Sheet sheet(6, 5);
    QVector<double> moved = sheet.source->startVariables();
    for (int i = 0; i < moved.size(); ++i)
        moved[i] += 0.05 * std::sin(1.0 + i);
    auto solveFrom = [&](QVector<double> x, SymbolicAnalysisCache* cache) {
        const SolveReport r =
            solveSparseLM(sheet.problem.get(), 3, false, &x, &sheet.pattern, nullptr, fixedIterations, 1, cache);
        EXPECT_TRUE(r.succeeded()) << r.stopReason;
        return x;
    };
    const QVector<double> uncached = solveFrom(moved, nullptr);
    SymbolicAnalysisCache cache;
    sheet.solve(&cache);
    expectSameVariables(solveFrom(moved, &cache), uncached);
    expectSameVariables(solveFrom(moved, &cache), uncached);
    EXPECT_EQ(cache.analyses(), 1);
}

// A wrapping prepares the next level's cache on another thread while it
// solves the current one: the prepared analysis is the one the first solve
// uses, and the answer is that of an unprepared solve.
TEST(SymbolicAnalysisCacheTest, PreparedOnAnotherThreadServesTheFirstSolveWithoutAnotherAnalysis)
{
    Sheet sheet(20, 20); // a supernodal factor of megabytes
    const QVector<double> unprepared = sheet.solve(nullptr);
    SymbolicAnalysisCache cache;
    EXPECT_FALSE(cache.prepare()) << "nothing to prepare without a structure";
    cache.setLowerStructure(SparseLMBackend::lowerStructureOf(sheet.pattern));
    bool prepared = false;
    std::thread preparer([&] { prepared = cache.prepare(); });
    preparer.join();
    EXPECT_TRUE(prepared);
    EXPECT_EQ(cache.analyses(), 1);
    EXPECT_TRUE(cache.prepare()) << "preparing again keeps the analysis";
    EXPECT_EQ(cache.analyses(), 1);
    QVector<double> x = sheet.source->startVariables();
    const SolveReport r =
        solveSparseLM(sheet.problem.get(), 3, false, &x, nullptr, nullptr, fixedIterations, 1, &cache);
    EXPECT_TRUE(r.succeeded()) << r.stopReason;
    EXPECT_EQ(cache.analyses(), 1);
    expectSameVariables(x, unprepared);
}
