#pragma once
// Block::BlockTypeAutoDiff: a block type whose Jacobian comes from running
// the residual functor on forward-mode dual numbers.
//
// F has one call operator template: operator()(const double* data,
// const T* variables, T* residuals) for T = double and DualNumber<double>,
// assigning all residualCount residuals. The functor is held by value.
// One functor run per Jacobian column; the dual arrays live on the stack
// (a variable-length buffer sized by the counts), so evaluation allocates
// nothing. Instances are used by one thread at a time.

#include "optimization/BlockTypeBase.h"
#include "optimization/DualNumber.h"

#include <QVarLengthArray>

namespace Block {

template <typename F>
class BlockTypeAutoDiff : public BlockTypeBase
{
public:
    BlockTypeAutoDiff(const F& functor, int residualCount, int variableCount, int dataCount)
        : functor(functor)
        , m_residualCount(residualCount)
        , m_variableCount(variableCount)
        , m_dataCount(dataCount)
    {
    }
    virtual ~BlockTypeAutoDiff() = default;

    void evaluate(const double* data, const double* variables, double* residuals) override
    {
        functor(data, variables, residuals);
    }

    void evaluateJacobian(const double* data, const double* variables, double* jacobian,
                          int first, int end) override
    {
        using Dual = DualNumber<double>;
        const int n = m_variableCount;
        const int m = m_residualCount;
        QVarLengthArray<Dual, 64> duals(n);
        QVarLengthArray<Dual, 16> residuals(m);
        for (int j = 0; j < n; ++j)
            duals[j] = Dual(variables[j], 0.0);
        for (int k = 0; k < m; ++k)
            residuals[k] = Dual(0.0, 0.0);
        for (int c = first; c < end; ++c) {
            duals[c].derivative = 1.0;
            functor(data, duals.constData(), residuals.data());
            for (int k = 0; k < m; ++k)
                jacobian[(c - first) + k * n] = residuals[k].derivative;
            duals[c].derivative = 0.0;
        }
    }

    int residualCount() override { return m_residualCount; }
    int variableCount() override { return m_variableCount; }
    int dataCount() override { return m_dataCount; }

    F functor;

private:
    int m_residualCount;
    int m_variableCount;
    int m_dataCount;
};

} // namespace Block
