#pragma once
// OptimizationFramework::Problem: the least-squares problem as the solver
// sees it, a list of residual blocks over globally indexed double variables.
//
// The residual vector is the residuals of all blocks back to back in block
// order. Implementations are used by one thread (the solver's) at a time,
// unless evaluatesBlocksConcurrently() says that the blocks may be evaluated
// on several threads at once, and are neither copied nor deleted through
// this interface. Evaluation may
// throw (a text message of an invalid problem); the solver catches it.

#include <QVector>

namespace OptimizationFramework {

class Problem
{
public:
    virtual int blockCount() = 0;
    virtual int blockResidualCount(int block) = 0;
    virtual int blockVariableCount(int block) = 0;
    virtual int residualCount() = 0;
    virtual int variableCount() = 0;
    virtual void evaluateBlock(int block, const double* blockVariables, double* residuals) = 0;
    // Full dense Jacobian of the block: row-major, one row per residual,
    // row stride the block's variable count.
    virtual void evaluateBlockJacobian(int block, const double* blockVariables, double* jacobian) = 0;
    virtual QVector<int> blockVariableIndices(int block) = 0;
    // The same indices read in place, valid while the problem lives
    // unchanged, or null for a problem that only hands out copies; the
    // per-iteration loops then skip a copy per block.
    virtual const int* blockVariableIndexData(int) { return nullptr; }
    // True when the counts, indices and evaluations of different blocks may
    // run on several threads at once; the solver then spreads them over its
    // OpenMP threads, with the same results.
    virtual bool evaluatesBlocksConcurrently() { return false; }

protected:
    ~Problem() = default;
};

} // namespace OptimizationFramework
