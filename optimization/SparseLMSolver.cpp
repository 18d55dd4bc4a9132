/*
 * Forwards each solve to solveSparseLM with the stored settings and keeps the report it returns,
 * so a caller can read lastReport() after solve() for more than the success flag.
 */
#include "optimization/SparseLMSolver.h"

namespace SparseLMBackend {

SparseLMSolver::SparseLMSolver(int maxIterations, bool verbose,
                               OptimizationFramework::OptimizationUpdateFunctor* updateFunctor)
    : maxIterations(maxIterations), verbose(verbose), updateFunctor(updateFunctor)
{}

void SparseLMSolver::prepare() {}

bool SparseLMSolver::solve(OptimizationFramework::Problem* problem, QVector<double>* variables)
{
    // The thresholds are read afresh on each call, so a change to the public fields takes effect
    // at the next solve.
    const double options[SPLM_OPTS_SIZE] = {initialMuScale, gradientThreshold, dpThreshold, 0.0, 1e-3, 1.0};
    m_lastReport = solveSparseLM(problem, maxIterations, verbose, variables, nullptr, updateFunctor, options);
    return m_lastReport.succeeded();
}

void SparseLMSolver::setUpdateFunctor(OptimizationFramework::OptimizationUpdateFunctor* functor)
{
    updateFunctor = functor;
}

void SparseLMSolver::setMaxIterations(int maxIterations)
{
    this->maxIterations = maxIterations;
}

} // namespace SparseLMBackend
