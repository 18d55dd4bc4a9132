#pragma once
// Generators of the expression trees behind BlockTypeSymbolic: a residual
// computation is run once on symbolic scalars (the residual trees) and once
// on dual numbers of symbolic scalars (the derivative trees).
//
// The computation is any callable with a call operator template
//     template <typename D, typename T>
//     void operator()(const D* data, const T* variables, T* residuals) const
// that assigns every residual; data values come as D (a symbolic scalar) and
// are lifted to T where they meet variables. Variables are named "var<i>",
// their derivative seeds "var<i>der" and data values "per<j>".
//
// The output list is resized to residualCount; every root in it carries one
// reference taken for the list, which the caller releases (typically right
// after constructing a BlockTypeSymbolic from the two lists). Single thread.
// Only the unreached problem builders of the wrapping call them.
// Usage:
//     QVector<SymbolicNode*> residuals, derivatives;
//     generateResidualExpressions(computation, 3, 9, 6, residuals);
//     generateDerivativeExpressions(computation, 3, 9, 6, derivatives);
//     BlockTypeSymbolic type(residuals, derivatives, 9, 6);
//     releaseExpressions(residuals);
//     releaseExpressions(derivatives);

#include "optimization/BlockTypeSymbolic.h"
#include "optimization/DualNumber.h"
#include "optimization/SymbolicNodeContainer.h"

#include <vector>

namespace BlockSymbolicExpressionGenerate {

namespace detail {

inline SymbolicGraph::SymbolicNodeContainer namedVariable(const QString& prefix, int index,
                                                          const QString& suffix = QString())
{
    return SymbolicGraph::SymbolicNodeContainer(
        new SymbolicGraph::SymbolicNodeVariable(prefix + QString::number(index) + suffix));
}

inline std::vector<SymbolicGraph::SymbolicNodeContainer> dataVariables(int dataCount)
{
    std::vector<SymbolicGraph::SymbolicNodeContainer> data;
    data.reserve(size_t(dataCount));
    for (int j = 0; j < dataCount; ++j)
        data.push_back(namedVariable(kDataPrefix, j));
    return data;
}

inline void keepRoot(SymbolicGraph::SymbolicNode* root, SymbolicGraph::SymbolicNode*& slot)
{
    if (root)
        SymbolicGraph::retainNode(root);
    slot = root;
}

} // namespace detail

template <typename Computation>
void generateResidualExpressions(const Computation& computation, int residualCount, int variableCount, int dataCount,
                                 QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    using Scalar = SymbolicGraph::SymbolicNodeContainer;
    std::vector<Scalar> variables;
    variables.reserve(size_t(variableCount));
    for (int i = 0; i < variableCount; ++i)
        variables.push_back(detail::namedVariable(kVariablePrefix, i));
    std::vector<Scalar> residuals;
    residuals.resize(size_t(residualCount));
    const std::vector<Scalar> data = detail::dataVariables(dataCount);
    computation(data.data(), variables.data(), residuals.data());
    expressions.resize(residualCount);
    for (int k = 0; k < residualCount; ++k)
        detail::keepRoot(residuals[size_t(k)].node, expressions[k]);
}

template <typename Computation>
void generateDerivativeExpressions(const Computation& computation, int residualCount, int variableCount, int dataCount,
                                   QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    using Scalar = SymbolicGraph::SymbolicNodeContainer;
    using Dual = DualNumber<Scalar>;
    std::vector<Dual> variables;
    variables.reserve(size_t(variableCount));
    for (int i = 0; i < variableCount; ++i)
        variables.push_back(Dual(detail::namedVariable(kVariablePrefix, i),
                                 detail::namedVariable(kVariablePrefix, i, kDerivativeSuffix)));
    std::vector<Dual> residuals;
    residuals.resize(size_t(residualCount), Dual{Scalar{}, Scalar{}});
    const std::vector<Scalar> data = detail::dataVariables(dataCount);
    computation(data.data(), variables.data(), residuals.data());
    expressions.resize(residualCount);
    for (int k = 0; k < residualCount; ++k)
        detail::keepRoot(residuals[size_t(k)].derivative.node, expressions[k]);
}

// Gives back the references a generator took for the list and empties it.
inline void releaseExpressions(QVector<SymbolicGraph::SymbolicNode*>& expressions)
{
    for (SymbolicGraph::SymbolicNode*& root : expressions)
        SymbolicGraph::releaseNode(root);
    expressions.clear();
}

} // namespace BlockSymbolicExpressionGenerate
