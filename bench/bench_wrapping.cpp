// Jacobians of the wrapping's energy blocks against the plain dual-number
// block type on the same data: fitting blocks evaluate each column from its
// own node's term instead of rerunning every node, and the smoothness block
// runs dual numbers only for its three rotation columns.
#include "wrapping/EnergyBlockTypes.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times evaluateJacobian() of one energy block on random input. Each benchmark comes in a pair,
// one using the block the wrapping makes and one wrapping that block's functor in
// BlockTypeAutoDiff. Both go through runJacobian(), whose fixed seed and equal sizes give the two
// the same data and variables, so their times can be compared directly. The caller must pass the
// data count that belongs to its block.
template <typename Block>
void runJacobian(benchmark::State& state, Block& block, int dataCount)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uni(-0.5, 0.5);
    // The smoothness block has 9 variables whatever k says.
    const int n = block.variableCount();
    // The Jacobian has room for every residual by every variable.
    std::vector<double> data(dataCount), vars(n), jacobian(block.residualCount() * n);
    for (double& x : data)
        x = uni(rng);
    for (double& x : vars)
        x = uni(rng);
    for (auto _ : state) {
        block.evaluateJacobian(data.data(), vars.data(), jacobian.data(), 0, n);
        benchmark::DoNotOptimize(jacobian.data());
    }
}

void PairJacobianNodeSeparable(benchmark::State& state)
{
    const int k = int(state.range(0));
    // The list is indexed from zero, so the block for k nodes is at k - 1. With k = 4 it takes 9 +
    // 16 = 25 data values.
    auto block = Wrapping::makePointToPointPointToPlaneBlockTypes(k, 0.1f, 1.0f)[k - 1];
    runJacobian(state, block, 9 + 4 * k);
}

void PairJacobianFullDualNumbers(benchmark::State& state)
{
    const int k = int(state.range(0));
    const auto separable = Wrapping::makePointToPointPointToPlaneBlockTypes(k, 0.1f, 1.0f)[k - 1];
    // Takes the functor from the other variant's block, so both run with the same constants. For k
    // = 4 the sizes are 4 residuals, 24 variables and 25 data values.
    Block::BlockTypeAutoDiff<Wrapping::FittingPointToPointPointToPlaneFunctor> block(separable.functor, 4, 6 * k,
                                                                                     9 + 4 * k);
    runJacobian(state, block, 9 + 4 * k);
}

void ControlJacobianNodeSeparable(benchmark::State& state)
{
    const int k = int(state.range(0));
    auto block = Wrapping::makePointOnTriangleBlockTypes(k, 10.0f)[k - 1];
    // For k = 8 this is 12 + 48 = 60 data values.
    runJacobian(state, block, 12 + 6 * k);
}

void ControlJacobianFullDualNumbers(benchmark::State& state)
{
    const int k = int(state.range(0));
    const auto separable = Wrapping::makePointOnTriangleBlockTypes(k, 10.0f)[k - 1];
    // Three residuals here, against four for the pair block, and again six variables per node: 96
    // for k = 16.
    Block::BlockTypeAutoDiff<Wrapping::FittingPointToPointOnTriangleFunctor> block(separable.functor, 3, 6 * k,
                                                                                   12 + 6 * k);
    runJacobian(state, block, 12 + 6 * k);
}

void SmoothJacobianRotationColumnsOnly(benchmark::State& state)
{
    Wrapping::SmoothBlockType block = Wrapping::makeSmoothBlockType(0.05f);
    runJacobian(state, block, 6);
}

void SmoothJacobianFullDualNumbers(benchmark::State& state)
{
    // 3 residuals, 9 variables and 6 data values, so the Jacobian has 27 entries.
    Block::BlockTypeAutoDiff<EmbeddedDeformation::SmoothFunctor> block(Wrapping::makeSmoothBlockType(0.05f).functor, 3,
                                                                       9, 6);
    runJacobian(state, block, 6);
}

} // namespace

// Neither smoothness benchmark reads its argument; it only shows in the printed name.
BENCHMARK(SmoothJacobianRotationColumnsOnly)->Arg(1);
BENCHMARK(SmoothJacobianFullDualNumbers)->Arg(1);
BENCHMARK(PairJacobianNodeSeparable)->Arg(4)->Arg(8);
BENCHMARK(PairJacobianFullDualNumbers)->Arg(4)->Arg(8);
BENCHMARK(ControlJacobianNodeSeparable)->Arg(8)->Arg(16);
BENCHMARK(ControlJacobianFullDualNumbers)->Arg(8)->Arg(16);
