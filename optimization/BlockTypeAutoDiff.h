#pragma once
// Block::BlockTypeAutoDiff: a block type whose Jacobian comes from running
// the residual functor on forward-mode dual numbers.
//
// F has one call operator template: operator()(const double* data,
// const T* variables, T* residuals), written for any scalar T with
// construction from double and + - * / (double, DualNumber<double>, ...),
// assigning all residualCount residuals. The functor is held by value.
// The Jacobian runs the functor on Block::DualVector, eight columns per run;
// the columns equal those of one DualNumber run per column to the bit. The
// dual arrays live on the stack for blocks up to 64 variables, so evaluation
// does not allocate. Instances are used by one thread at a time.

#include "optimization/BlockTypeBase.h"
#include "optimization/DualNumber.h"
#include "optimization/DualVector.h"

#include <QVarLengthArray>

namespace Block {

template <typename F>
class BlockTypeAutoDiff : public BlockTypeBase
{
public:
    BlockTypeAutoDiff(const F& functor, int residualCount, int variableCount, int dataCount)
        : functor(functor), m_residualCount(residualCount), m_variableCount(variableCount), m_dataCount(dataCount)
    {}
    virtual ~BlockTypeAutoDiff() = default;

    void evaluate(const double* data, const double* variables, double* residuals) override
    {
        functor(data, variables, residuals);
    }

    void evaluateJacobian(const double* data, const double* variables, double* jacobian, int first, int end) override
    {
        constexpr int width = 8;
        using Dual = DualVector<width>;
        const int n = m_variableCount;
        const int m = m_residualCount;
        QVarLengthArray<Dual, 64> duals(n);
        QVarLengthArray<Dual, 16> residuals(m);
        for (int j = 0; j < n; ++j)
            duals[j] = Dual(variables[j]);
        for (int k = 0; k < m; ++k)
            residuals[k] = Dual(0.0);
        for (int c0 = first; c0 < end; c0 += width) {
            const int count = end - c0 < width ? end - c0 : width;
            for (int i = 0; i < count; ++i)
                duals[c0 + i].derivatives[i] = 1.0;
            functor(data, duals.constData(), residuals.data());
            for (int k = 0; k < m; ++k)
                for (int i = 0; i < count; ++i)
                    jacobian[(c0 + i - first) + k * n] = residuals[k].derivatives[i];
            for (int i = 0; i < count; ++i)
                duals[c0 + i].derivatives[i] = 0.0;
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
