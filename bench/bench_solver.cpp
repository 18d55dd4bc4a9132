// Sparse Levenberg-Marquardt on deformation-graph-shaped problems: a sheet
// of nodes (6 variables each, up to 8 neighbours) with smoothness blocks and
// 8-node fitting blocks. Compares per-iteration time with Ceres Solver (LM,
// SPARSE_NORMAL_CHOLESKY on SuiteSparse) from the same start, single-threaded
// against OpenBLAS's default threading, and times the parts of one
// iteration: Jacobian, J^T J with J^T e, CHOLMOD factorisation and solve.
//
// Argument: sheet width w (w x w nodes: 48 -> 2304 nodes, 100 -> 10000).
#include "bench/DeformationSheet.h"
#include "optimization/BlasThreads.h"
#include "optimization/HessianPattern.h"
#include "optimization/ProblemEvaluation.h"
#include "optimization/SerialOpenMpScope.h"
#include "optimization/SolveContext.h"
#include "optimization/SparseLMBackend.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "tests/support/DeformationTestProblem.h"

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>

#include <omp.h>

#include <map>
#include <memory>

namespace {

const int solverIterations = 3;
// Thresholds that never trigger here: every run does exactly solverIterations
// iterations.
const double fixedIterationOptions[6] = {1e-4, 0.0, 1e-10, 0.0, 1e-3, 1.0};

using Fixture = OrlimBench::SheetProblem;

Fixture& fixture(int width)
{
    return OrlimBench::sheetProblem(width);
}

void solveWithBlasThreads(benchmark::State& state, int blasThreads, int maxIterations,
                          SparseLMBackend::SymbolicAnalysisCache* cache = nullptr)
{
    Fixture& f = fixture(int(state.range(0)));
    SparseLMBackend::SolveReport report;
    double normalSeconds = 0.0, linearSeconds = 0.0, jacobianSeconds = 0.0;
    double seconds = 0.0;
    int iterations = 0;
    for (auto _ : state) {
        QVector<double> x = f.problem->startVariables();
        const auto start = std::chrono::steady_clock::now();
        report = SparseLMBackend::solveSparseLM(f.blocks.get(), maxIterations, false, &x, &f.hessianPattern, nullptr,
                                                fixedIterationOptions, blasThreads, cache);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        iterations += report.iterations;
        normalSeconds += report.normalEquationsSeconds;
        linearSeconds += report.linearSolveSeconds;
        jacobianSeconds += report.jacobianSeconds;
    }
    state.counters["nodes"] = f.problem->nodeCount;
    state.counters["ms_per_iteration"] = 1e3 * seconds / std::max(1, iterations);
    state.counters["linear_solves"] = report.linearSolves;
    state.counters["jacobian_share"] = jacobianSeconds / seconds;
    state.counters["normal_equations_share"] = normalSeconds / seconds;
    state.counters["linear_solver_share"] = linearSeconds / seconds;
    state.counters["final_cost"] = 0.5 * report.finalSquaredNorm;
}

void BM_DeformationSolve_SingleThreadBlas(benchmark::State& state)
{
    solveWithBlasThreads(state, 1, solverIterations);
}
// The steady state of a wrapping level: the solves after the first reuse
// the symbolic analysis (the first run warms the cache outside the timing).
void BM_DeformationSolve_SingleThreadBlasKeptAnalysis(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    SparseLMBackend::SymbolicAnalysisCache cache;
    QVector<double> x = f.problem->startVariables();
    SparseLMBackend::solveSparseLM(f.blocks.get(), 1, false, &x, &f.hessianPattern, nullptr, fixedIterationOptions, 1,
                                   &cache);
    solveWithBlasThreads(state, 1, solverIterations, &cache);
}
// One iteration only: with OpenBLAS's own threading it is that slow.
void BM_DeformationSolve_DefaultBlas(benchmark::State& state)
{
    solveWithBlasThreads(state, 0, 1);
}

// Every thread on both sides: blocks evaluated concurrently, BLAS on the
// processors other processes leave free (the wrapping's own settings).
void BM_DeformationSolve_AllThreads(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    f.blocks->setConcurrentEvaluation(true);
    solveWithBlasThreads(state, SparseLMBackend::blasThreadsForLoad(0), solverIterations);
    f.blocks->setConcurrentEvaluation(false);
    state.counters["blas_threads"] = SparseLMBackend::blasThreadsForLoad(0);
}
// The same as a wrapping level runs it after its first solve: the symbolic
// analysis kept.
void BM_DeformationSolve_AllThreadsKeptAnalysis(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    f.blocks->setConcurrentEvaluation(true);
    const int blasThreads = SparseLMBackend::blasThreadsForLoad(0);
    SparseLMBackend::SymbolicAnalysisCache cache;
    QVector<double> x = f.problem->startVariables();
    SparseLMBackend::solveSparseLM(f.blocks.get(), 1, false, &x, &f.hessianPattern, nullptr, fixedIterationOptions,
                                   blasThreads, &cache);
    solveWithBlasThreads(state, blasThreads, solverIterations, &cache);
    f.blocks->setConcurrentEvaluation(false);
    state.counters["blas_threads"] = blasThreads;
}

// Arguments: width, threads (0: all, as BM_DeformationSolve_AllThreads).
void BM_DeformationSolve_Ceres(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    const OrlimTest::DeformationProblem& p = *f.problem;
    const bool allThreads = state.range(1) == 0;
    ceres::Solver::Summary summary;
    double seconds = 0.0, withSetupSeconds = 0.0;
    int iterations = 0;
    // The same BLAS setting as ours.
    SparseLMBackend::BlasThreadScope blas(allThreads ? SparseLMBackend::blasThreadsForLoad(0) : 1);
    // CHOLMOD's own OpenMP teams serial as in our factorisations: on a
    // loaded machine they stall Ceres's factorisation by tens of times.
    SparseLMBackend::SerialOpenMpScope serialTeams;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> x(size_t(6 * p.nodeCount), 0.0);
        ceres::Problem problem;
        OrlimBench::addDeformationSheet(p, x, problem);
        const ceres::Solver::Options options =
            OrlimBench::sheetSolverOptions(solverIterations, allThreads ? omp_get_max_threads() : 1);
        state.ResumeTiming();
        ceres::Solve(options, &problem, &summary);
        seconds += summary.minimizer_time_in_seconds;
        withSetupSeconds += summary.total_time_in_seconds;
        iterations += summary.num_successful_steps + summary.num_unsuccessful_steps;
    }
    state.counters["nodes"] = p.nodeCount;
    state.counters["ms_per_iteration"] = 1e3 * seconds / std::max(1, iterations);
    // Ceres's own set-up (its structures and ordering) is outside the
    // minimizer's time; ours is inside solveSparseLM's.
    state.counters["ms_per_iteration_with_setup"] = 1e3 * withSetupSeconds / std::max(1, iterations);
    state.counters["jacobian_share"] = summary.jacobian_evaluation_time_in_seconds / summary.minimizer_time_in_seconds;
    state.counters["linear_solver_share"] = summary.linear_solver_time_in_seconds / summary.minimizer_time_in_seconds;
    state.counters["final_cost"] = summary.final_cost;
}

// The parts of one iteration on the same problem.
void BM_DeformationJacobian(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    const Velm::VCompressedRows<int> jac = OptimizationFramework::computeJacobianPattern(f.blocks.get());
    std::vector<double> values(jac.items.size());
    const QVector<double> x = f.problem->startVariables();
    for (auto _ : state) {
        assembleSparseJacobian(f.blocks.get(), x.constData(), jac.offsets.data(), jac.items.data(), values.data());
        benchmark::DoNotOptimize(values.data());
    }
}

struct NormalEquations
{
    Velm::VCompressedRows<int> jacPattern;
    std::vector<double> jacValues;
    splm_crsm jac{};
    splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
    std::vector<double> e, g, dp;

    explicit NormalEquations(Fixture& f)
    {
        jacPattern = OptimizationFramework::computeJacobianPattern(f.blocks.get());
        jacValues.resize(jacPattern.items.size());
        const QVector<double> x = f.problem->startVariables();
        assembleSparseJacobian(f.blocks.get(), x.constData(), jacPattern.offsets.data(), jacPattern.items.data(),
                               jacValues.data());
        const int rows = jacPattern.rowCount();
        const int n = 6 * f.problem->nodeCount;
        jac = splm_crsm{
            rows, n, int(jacValues.size()), jacValues.data(), jacPattern.items.data(), jacPattern.offsets.data()};
        SparseLMBackend::SolveContext ctx;
        ctx.problem = f.blocks.get();
        ctx.hessianPattern = &f.hessianPattern;
        SparseLMBackend::fillHessianPattern(&jac, 0, &AtA, 1, &ctx);
        e.assign(size_t(rows), 1.0);
        g.resize(size_t(n));
        dp.resize(size_t(n));
        splm_normal_eqs_crsA(&jac, 0, &AtA, 1, e.data(), g.data());
        // Damping as in a solve, so that the matrix is positive definite.
        for (int j = 0; j < n; ++j)
            AtA.values[splm_ccsm_find(&AtA, j, j)] += 1e-2;
    }
    ~NormalEquations() { splm_ccsm_free(&AtA); }
};

// As the solver forms them: the column grouping and work kept between calls.
void BM_DeformationNormalEquations(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    NormalEquations ne(f);
    splm_normal_eqs_work* work = nullptr;
    for (auto _ : state) {
        splm_normal_eqs_crsA_kept(&ne.jac, 0, &ne.AtA, 1, ne.e.data(), ne.g.data(), &work);
        benchmark::DoNotOptimize(ne.AtA.values);
    }
    splm_normal_eqs_work_free(&work);
}

// The normal matrix's structure as a solve without a kept one makes it from
// the caller's pattern.
void BM_DeformationNormalStructure(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    NormalEquations ne(f);
    SparseLMBackend::SolveContext ctx;
    ctx.problem = f.blocks.get();
    ctx.hessianPattern = &f.hessianPattern;
    for (auto _ : state) {
        splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
        SparseLMBackend::fillHessianPattern(&ne.jac, 0, &AtA, 1, &ctx);
        benchmark::DoNotOptimize(AtA.rowIndices);
        splm_ccsm_free(&AtA);
    }
}

// The first call of a structure: the grouping and work made afresh.
void BM_DeformationNormalEquations_Regrouped(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    NormalEquations ne(f);
    for (auto _ : state) {
        splm_normal_eqs_crsA(&ne.jac, 0, &ne.AtA, 1, ne.e.data(), ne.g.data());
        benchmark::DoNotOptimize(ne.AtA.values);
    }
}

void factorise(benchmark::State& state, int blasThreads)
{
    Fixture& f = fixture(int(state.range(0)));
    NormalEquations ne(f);
    SparseLMBackend::BlasThreadScope blas(blasThreads);
    splm_cholmod_state* solver = nullptr;
    if (splm_Axb_CHOLMOD(&ne.AtA, ne.g.data(), &solver, 1, ne.dp.data()) != SPLM_AXB_SOLVED) {
        state.SkipWithError("factorisation failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(splm_Axb_CHOLMOD(&ne.AtA, ne.g.data(), &solver, 2, ne.dp.data()));
    state.counters["blas_threads"] = SparseLMBackend::BlasThreadScope::currentThreads();
    splm_Axb_CHOLMOD(nullptr, nullptr, &solver, 3, nullptr);
}

// As the solver factorises: range(1) BLAS threads (negative: by the load,
// at most that many), CHOLMOD's own teams serial when BLAS has several.
void BM_DeformationFactorise_Threads(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    NormalEquations ne(f);
    const int threads = int(state.range(1));
    splm_cholmod_state* solver = nullptr;
    if (splm_Axb_CHOLMOD_threads(&ne.AtA, ne.g.data(), &solver, 1, ne.dp.data(), threads) != SPLM_AXB_SOLVED) {
        state.SkipWithError("factorisation failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(splm_Axb_CHOLMOD_threads(&ne.AtA, ne.g.data(), &solver, 2, ne.dp.data(), threads));
    splm_Axb_CHOLMOD(nullptr, nullptr, &solver, 3, nullptr);
}

void BM_DeformationFactorise_SingleThreadBlas(benchmark::State& state)
{
    factorise(state, 1);
}
void BM_DeformationFactorise_DefaultBlas(benchmark::State& state)
{
    factorise(state, 0);
}

// Correctness at scale: the chained Rosenbrock function with 10000
// variables from the classic start reaches its minimum (about one variable
// per iteration, hence here and not in the unit tests).
struct RosenbrockFunctor
{
    template <typename T>
    void operator()(const double*, const T* v, T* r) const
    {
        r[0] = T(10.0) * (v[1] - v[0] * v[0]);
        r[1] = T(1.0) - v[0];
    }
};

void BM_ChainedRosenbrock10000(benchmark::State& state)
{
    const int n = 10000;
    Block::BlockTypeAutoDiff<RosenbrockFunctor> type({}, 2, 2, 0);
    const QVector<double> data;
    QVector<Block::BlockTypeBlock> blocks;
    for (int i = 0; i + 1 < n; ++i)
        blocks.append(Block::BlockTypeBlock(&type, &data, 0, {i, i + 1}));
    OptimizationFramework::ProblemBlockType problem(blocks);
    const double options[6] = {1e-3, 1e-15, 1e-15, 1e-24, 1e-3, 1.0};
    SparseLMBackend::SolveReport report;
    double worst = 0.0;
    for (auto _ : state) {
        QVector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = i % 2 == 0 ? -1.2 : 1.0;
        report = SparseLMBackend::solveSparseLM(&problem, 20000, false, &x, nullptr, nullptr, options);
        worst = 0.0;
        for (double v : x)
            worst = std::max(worst, std::fabs(v - 1.0));
    }
    if (!report.succeeded() || worst > 1e-9)
        state.SkipWithError("the chained Rosenbrock function did not reach its minimum");
    state.counters["iterations"] = report.iterations;
    state.counters["final_sqnorm"] = report.finalSquaredNorm;
    state.counters["max_error"] = worst;
}

} // namespace

// 48: 2304 nodes (13824 variables); 100: 10000 nodes (60000 variables).
BENCHMARK(BM_DeformationSolve_SingleThreadBlas)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationSolve_SingleThreadBlasKeptAnalysis)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationSolve_Ceres)->Args({48, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
// The 100-wide sheet has as many nodes as the wrapping's finest level.
BENCHMARK(BM_DeformationSolve_AllThreads)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationSolve_AllThreadsKeptAnalysis)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationSolve_Ceres)->Args({48, 0})->Args({100, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationSolve_DefaultBlas)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationJacobian)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeformationNormalEquations)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeformationNormalEquations_Regrouped)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeformationNormalStructure)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeformationFactorise_SingleThreadBlas)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeformationFactorise_DefaultBlas)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeformationFactorise_Threads)
    ->ArgNames({"width", "blas"})
    ->ArgsProduct({{48, 100}, {1, 2, 4, 8, -64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ChainedRosenbrock10000)->Unit(benchmark::kSecond)->Iterations(1);
