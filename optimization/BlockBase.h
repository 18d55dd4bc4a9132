#pragma once
// Block::BlockBase: one residual block of a problem, a small vector function
// of a few global variables. Blocks are values held by their problem;
// evaluation runs on the solver's thread. No failure is reported.

#include <QVector>

namespace Block {

class BlockBase
{
public:
    virtual ~BlockBase() = default;
    // variables are the block variables, gathered in variableIndices() order.
    virtual void evaluate(const double* variables, double* residuals) const = 0;
    virtual void evaluateJacobian(const double* variables, double* jacobian, int first, int end) const = 0;
    virtual int residualCount() const = 0;
    virtual int variableCount() const = 0;
    virtual QVector<int> variableIndices() const = 0;
};

} // namespace Block
