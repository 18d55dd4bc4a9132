#pragma once
// SparseLMBackend::SparseLMSolver: the Solver interface over solveSparseLM
// with fixed thresholds and no caller pattern. Holds settings only.

#include "optimization/Solver.h"
#include "optimization/SparseLMBackend.h"

namespace SparseLMBackend {

class SparseLMSolver : public OptimizationFramework::Solver<double>
{
public:
    SparseLMSolver(int maxIterations, bool verbose, OptimizationFramework::OptimizationUpdateFunctor* updateFunctor);

    void prepare() override;
    bool solve(OptimizationFramework::Problem* problem, QVector<double>* variables) override;
    void setUpdateFunctor(OptimizationFramework::OptimizationUpdateFunctor* functor) override;
    void setMaxIterations(int maxIterations) override;

    // The report of the last solve.
    const SolveReport& lastReport() const { return m_lastReport; }

    double dpThreshold = 1e-6;
    double initialMuScale = 1e-7;
    double gradientThreshold = 1e-6;
    int maxIterations = 0;
    bool verbose = false;
    OptimizationFramework::OptimizationUpdateFunctor* updateFunctor = nullptr;

private:
    SolveReport m_lastReport;
};

} // namespace SparseLMBackend
