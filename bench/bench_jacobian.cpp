// Jacobian and residual evaluation against Ceres Solver's automatic
// differentiation, on the same functors and data.
//
// Problem level: the deformation sheet of the solver tests (w x w nodes,
// smoothness blocks and 8-node fitting blocks). Ours times
// assembleSparseJacobian and computeProblemResiduals on the solver's row
// structure; Ceres's times are its own Jacobian and residual evaluations
// inside a three-iteration LM solve, divided by their counts (counters
// ms_per_jacobian, ms_per_residuals). Arguments: width, threads.
//
// Block level: the wrapping's closest-point block with k nodes (4 residuals)
// and its smoothness block, ours against the same functor in a Ceres cost
// function (counter ns_per_block).
#include "bench/DeformationSheet.h"
#include "optimization/HessianPattern.h"
#include "optimization/ProblemEvaluation.h"
#include "tests/support/DeformationTestProblem.h"
#include "wrapping/EnergyBlockTypes.h"

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>

#include <omp.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using OrlimBench::CeresNodeList;
using OrlimBench::CeresPairOfNodes;

using Sheet = OrlimBench::SheetProblem;

// Measures derivative evaluation at two scales, each library reporting through named counters. The
// sheet benchmarks take their problem by reference from sheetProblem, and the Orlim ones set its
// concurrency flag and the OpenMP thread count before they time anything. Their timings go through
// timeRuns, while the Ceres sheet benchmark sums the times and counts of its solve summaries. The
// block benchmarks call one kernel repeatedly on random input, and the two sides of a pair pass
// the same seeds to randomValues, so they evaluate at the same point.
Sheet& sheet(int width)
{
    return OrlimBench::sheetProblem(width);
}

// Runs body once per benchmark iteration and sets counter `name` to the
// mean wall time of one run in units of `unit` seconds.
template <typename Body>
void timeRuns(benchmark::State& state, const char* name, double unit, Body body)
{
    double seconds = 0.0;
    for (auto _ : state) {
        // The clock is read around each run, so the sum leaves out the loop's own bookkeeping but
        // includes the cost of reading the clock, which matters for bodies of a few nanoseconds
        // and is alike on both sides of a pair.
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Three runs taking 0.012 s in total with unit 1e-3 give 0.012 / 1e-3 / 3 = 4. The lower bound
    // of 1 keeps the division defined when no iteration ran.
    state.counters[name] = seconds / unit / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// Restores the OpenMP thread count on leaving.
struct ThreadCount
{
    // The member initialiser runs before the constructor body, so this holds the count from before
    // omp_set_num_threads changes it.
    int before = omp_get_max_threads();
    explicit ThreadCount(int threads) { omp_set_num_threads(threads); }
    ~ThreadCount() { omp_set_num_threads(before); }
};

void BM_SheetJacobian_Orlim(benchmark::State& state)
{
    Sheet& s = sheet(int(state.range(0)));
    const int threads = int(state.range(1));
    ThreadCount scope(threads);
    // The flag stays on the sheet's blocks after the benchmark returns, so it is set in both
    // directions: a one-thread run must not inherit true from a four-thread run.
    s.blocks->setConcurrentEvaluation(threads > 1);
    // One value for each entry of the row structure; offsets and items say which row and column it
    // belongs to.
    std::vector<double> values(s.jacobianPattern.items.size());
    // The variables stay at the start point, so every run evaluates the same Jacobian.
    const QVector<double> x = s.problem->startVariables();
    timeRuns(state, "ms_per_jacobian", 1e-3, [&] {
        assembleSparseJacobian(s.blocks.get(), x.constData(), s.jacobianPattern.offsets.data(),
                               s.jacobianPattern.items.data(), values.data());
        benchmark::DoNotOptimize(values.data());
    });
}

void BM_SheetResiduals_Orlim(benchmark::State& state)
{
    Sheet& s = sheet(int(state.range(0)));
    const int threads = int(state.range(1));
    ThreadCount scope(threads);
    s.blocks->setConcurrentEvaluation(threads > 1);
    // Each row of the Jacobian pattern is one residual.
    std::vector<double> residuals(size_t(s.jacobianPattern.rowCount()));
    const QVector<double> x = s.problem->startVariables();
    timeRuns(state, "ms_per_residuals", 1e-3, [&] {
        OptimizationFramework::computeProblemResiduals(x.constData(), residuals.data(), s.blocks.get());
        benchmark::DoNotOptimize(residuals.data());
    });
}

void BM_SheetEvaluation_Ceres(benchmark::State& state)
{
    const OrlimTest::DeformationProblem& p = *sheet(int(state.range(0))).problem;
    const int threads = int(state.range(1));
    double jacobianSeconds = 0.0, residualSeconds = 0.0;
    int jacobians = 0, residuals = 0;
    for (auto _ : state) {
        // Timing stays paused for the whole body, set-up and solve alike. The benchmark's own time
        // therefore says nothing here, and the counters carry the result.
        state.PauseTiming();
        // Ceres writes its solution into the parameter memory, so each solve gets fresh zeros, six
        // per node, instead of continuing from the last result.
        std::vector<double> x(size_t(6 * p.nodeCount), 0.0);
        ceres::Problem problem;
        OrlimBench::addDeformationSheet(p, x, problem);
        const ceres::Solver::Options options = OrlimBench::sheetSolverOptions(3, threads);
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        jacobianSeconds += summary.jacobian_evaluation_time_in_seconds;
        residualSeconds += summary.residual_evaluation_time_in_seconds;
        jacobians += summary.num_jacobian_evaluations;
        residuals += summary.num_residual_evaluations;
        state.ResumeTiming();
    }
    // Total time over total count, so solves with more evaluations weigh more: 0.05 s over 4
    // evaluations gives 12.5 ms.
    state.counters["ms_per_jacobian"] = 1e3 * jacobianSeconds / std::max(1, jacobians);
    state.counters["ms_per_residuals"] = 1e3 * residualSeconds / std::max(1, residuals);
}

// Data and variables in [-0.5, 0.5), the same for both sides of a pair.
std::vector<double> randomValues(int count, unsigned seed)
{
    // A generator seeded afresh in each call makes the sequence depend on the seed alone, so equal
    // seeds and counts give equal vectors.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(-0.5, 0.5);
    std::vector<double> values(size_t(count), 0.0);
    for (double& v : values)
        v = uni(rng);
    return values;
}

template <typename Body>
void timeBlocks(benchmark::State& state, Body body)
{
    timeRuns(state, "ns_per_block", 1e-9, body);
}

void BM_PairBlock_Orlim(benchmark::State& state)
{
    const int k = int(state.range(0));
    // Entry k - 1 is used as the k-node type, so k must be at least 1; k = 4 reads entry 3.
    auto type = Wrapping::makePointToPointPointToPlaneBlockTypes(k, 0.1f, 1.0f)[k - 1];
    const std::vector<double> data = randomValues(type.dataCount(), 5), x = randomValues(6 * k, 6);
    // Four residual rows by 6 * k variables: 96 entries for k = 4, 192 for k = 8.
    std::vector<double> jacobian(size_t(4 * 6 * k));
    timeBlocks(state, [&] {
        type.evaluateJacobian(data.data(), x.data(), jacobian.data(), 0, 6 * k);
        benchmark::DoNotOptimize(jacobian.data());
    });
}

void BM_PairBlock_Ceres(benchmark::State& state)
{
    const int k = int(state.range(0));
    const auto type = Wrapping::makePointToPointPointToPlaneBlockTypes(k, 0.1f, 1.0f)[k - 1];
    // Seeds 5 and 6 repeat those of BM_PairBlock_Orlim. The data length is written out here: 25
    // numbers for k = 4, 41 for k = 8.
    const std::vector<double> data = randomValues(9 + 4 * k, 5), x = randomValues(6 * k, 6);
    using Pair = CeresNodeList<Wrapping::FittingPointToPointPointToPlaneFunctor>;
    // The cost function owns the functor. Ceres carries 8 derivatives per pass, so the 24
    // variables of k = 4 take 3 passes and the 48 of k = 8 take 6.
    ceres::DynamicAutoDiffCostFunction<Pair, 8> cost(new Pair{type.functor, data.data(), k});
    std::vector<const double*> parameters;
    // Ceres fills one row-major 4 x 6 matrix per node. The outer vector has its final size here,
    // so the pointers taken below stay valid.
    std::vector<std::vector<double>> jacobians(size_t(k), std::vector<double>(24));
    std::vector<double*> jacobianPointers;
    for (int n = 0; n < k; ++n) {
        cost.AddParameterBlock(6);
        parameters.push_back(x.data() + 6 * n);
        jacobianPointers.push_back(jacobians[size_t(n)].data());
    }
    // The dynamic cost function learns its sizes at run time; blocks and residual count must be
    // set before Evaluate.
    cost.SetNumResiduals(4);
    double residuals[4];
    timeBlocks(state, [&] {
        cost.Evaluate(parameters.data(), residuals, jacobianPointers.data());
        benchmark::DoNotOptimize(jacobianPointers.data());
    });
}

void BM_SmoothBlock_Orlim(benchmark::State& state)
{
    Wrapping::SmoothBlockType type = Wrapping::makeSmoothBlockType(0.05f);
    const std::vector<double> data = randomValues(6, 7), x = randomValues(9, 8);
    // Three residuals by nine variables.
    std::vector<double> jacobian(27);
    timeBlocks(state, [&] {
        type.evaluateJacobian(data.data(), x.data(), jacobian.data(), 0, 9);
        benchmark::DoNotOptimize(jacobian.data());
    });
}

void BM_SmoothBlock_Ceres(benchmark::State& state)
{
    using Smooth = CeresPairOfNodes<EmbeddedDeformation::SmoothFunctor, 3>;
    const std::vector<double> data = randomValues(6, 7), x = randomValues(9, 8);
    // The nine variables are split into blocks of 6 and 3, the second starting at x + 6. The cost
    // function deletes the functor.
    ceres::AutoDiffCostFunction<Smooth, 3, 6, 3> cost(
        new Smooth{Wrapping::makeSmoothBlockType(0.05f).functor, data.data()});
    const double* parameters[2] = {x.data(), x.data() + 6};
    // 3 x 6 and 3 x 3 entries, together the 27 that the Orlim side writes into one matrix.
    double jacobianJ[18], jacobianK[9], residuals[3];
    double* jacobians[2] = {jacobianJ, jacobianK};
    timeBlocks(state, [&] {
        cost.Evaluate(parameters, residuals, jacobians);
        benchmark::DoNotOptimize(jacobians);
    });
}

} // namespace

BENCHMARK(BM_SheetJacobian_Orlim)->Args({48, 1})->Args({48, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetResiduals_Orlim)->Args({48, 1})->Args({48, 4})->Unit(benchmark::kMillisecond);
// The iteration count must be fixed: with timing paused throughout, the library would see almost
// no elapsed time and keep raising the count.
BENCHMARK(BM_SheetEvaluation_Ceres)->Args({48, 1})->Args({48, 4})->Unit(benchmark::kMillisecond)->Iterations(3);
// The argument is k, giving blocks of 24 and 48 variables.
BENCHMARK(BM_PairBlock_Orlim)->Arg(4)->Arg(8);
BENCHMARK(BM_PairBlock_Ceres)->Arg(4)->Arg(8);
BENCHMARK(BM_SmoothBlock_Orlim);
BENCHMARK(BM_SmoothBlock_Ceres);
