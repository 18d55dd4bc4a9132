#pragma once
// The solver tests' deformation sheet (tests/support/DeformationTestProblem.h)
// for the solver benchmarks: the problem and its blocks made once per width,
// and the same functors on the same data as a Ceres Solver problem, wrapped in
// automatic-differentiation cost functions, so that the benchmarks time Ceres
// and Orlim on one problem. Benchmarks only; the application never links Ceres.
#include "optimization/HessianPattern.h"
#include "optimization/ProblemBlockType.h"
#include "optimization/ProblemEvaluation.h"
#include "tests/support/DeformationTestProblem.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace OrlimBench {

struct SheetProblem
{
    std::unique_ptr<OrlimTest::DeformationProblem> problem;
    std::unique_ptr<OptimizationFramework::ProblemBlockType> blocks;
    Velm::VCompressedRows<int> jacobianPattern;
    // The wrapping builds this once per level; not part of a solve.
    SparseLMBackend::HessianPattern hessianPattern;
};

// The w x w sheet, made on first use and kept for the benchmark's run.
inline SheetProblem& sheetProblem(int width)
{
    static std::map<int, SheetProblem> cache;
    SheetProblem& s = cache[width];
    if (!s.problem) {
        s.problem = OrlimTest::makeDeformationProblem(width, width);
        s.blocks.reset(new OptimizationFramework::ProblemBlockType(s.problem->blocks));
        s.jacobianPattern = OptimizationFramework::computeJacobianPattern(s.blocks.get());
        s.hessianPattern = SparseLMBackend::computeHessianPattern(s.blocks.get(), 6 * s.problem->nodeCount);
    }
    return s;
}

// Gathers Ceres's parameter blocks (node j's six, then the first `tail` of
// node k's) into the functor's variable array.
template <typename F, int tail>
struct CeresPairOfNodes
{
    F f;
    const double* data;
    template <typename T>
    bool operator()(const T* j, const T* k, T* r) const
    {
        T v[6 + tail];
        std::copy(j, j + 6, v);
        std::copy(k, k + tail, v + 6);
        f(data, v, r);
        return true;
    }
};

// Node blocks of six variables each, any count up to 16.
template <typename F>
struct CeresNodeList
{
    F f;
    const double* data;
    int nodes;
    template <typename T>
    bool operator()(T const* const* blocks, T* r) const
    {
        T v[6 * 16];
        for (int n = 0; n < nodes; ++n)
            std::copy(blocks[n], blocks[n] + 6, v + 6 * n);
        f(data, v, r);
        return true;
    }
};

// Adds every block of the sheet to problem, over x (six variables per node,
// sized by the caller; x must outlive the problem).
inline void addDeformationSheet(const OrlimTest::DeformationProblem& p, std::vector<double>& x, ceres::Problem& problem)
{
    for (const Block::BlockTypeBlock& b : p.blocks) {
        const double* data = p.data.constData() + b.dataOffset;
        if (b.blockType == p.smooth.get()) {
            using Smooth = CeresPairOfNodes<OrlimTest::SmoothTestFunctor, 6>;
            problem.AddResidualBlock(
                new ceres::AutoDiffCostFunction<Smooth, 3, 6, 6>(new Smooth{p.smooth->functor, data}), nullptr,
                &x[size_t(b.indices[0])], &x[size_t(b.indices[6])]);
        } else {
            using Fitting = CeresNodeList<OrlimTest::FittingTestFunctor>;
            auto* cost = new ceres::DynamicAutoDiffCostFunction<Fitting, 8>(new Fitting{p.fitting->functor, data, 8});
            std::vector<double*> blocks;
            for (int n = 0; n < 8; ++n) {
                cost->AddParameterBlock(6);
                blocks.push_back(&x[size_t(b.indices[6 * n])]);
            }
            cost->SetNumResiduals(3);
            problem.AddResidualBlock(cost, nullptr, blocks);
        }
    }
}

// Levenberg-Marquardt with SPARSE_NORMAL_CHOLESKY on SuiteSparse for exactly
// `iterations` iterations (no tolerance ends it early), on `threads` threads.
inline ceres::Solver::Options sheetSolverOptions(int iterations, int threads)
{
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
    options.sparse_linear_algebra_library_type = ceres::SUITE_SPARSE;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.max_num_iterations = iterations;
    options.function_tolerance = 0.0;
    options.gradient_tolerance = 0.0;
    options.parameter_tolerance = 0.0;
    options.num_threads = threads;
    return options;
}

} // namespace OrlimBench
