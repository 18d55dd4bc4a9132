#pragma once
// The smoothness and point-to-point fitting terms as symbolic block types:
// their residuals and derivatives are expression trees generated once from
// the same formulas as the compiled functors of EnergyTerms.h, with the
// functor's weight as a constant node. Generated trees use the names of
// BlockTypeSymbolic: "var<i>", "var<i>der" and "per<j>".
//
// The generator overloads take the functors of EnergyTerms.h; the list
// contract is that of optimization/BlockSymbolicExpressionGenerate.h (one
// reference per root for the caller to release). The make* functions release
// their own references, so each returned block type alone owns its trees.
// Single thread. Nothing in the application's flows uses them.

#include "optimization/BlockTypeSymbolic.h"
#include "wrapping/EnergyTerms.h"

#include <QVector>

namespace BlockSymbolicExpressionGenerate {

void generateResidualExpressions(const EmbeddedDeformation::SmoothFunctor& functor, int residualCount,
                                 int variableCount, int dataCount, QVector<SymbolicGraph::SymbolicNode*>& expressions);
void generateDerivativeExpressions(const EmbeddedDeformation::SmoothFunctor& functor, int residualCount,
                                   int variableCount, int dataCount,
                                   QVector<SymbolicGraph::SymbolicNode*>& expressions);
void generateResidualExpressions(const EmbeddedDeformation::FittingPointToPointFunctor& functor, int residualCount,
                                 int variableCount, int dataCount, QVector<SymbolicGraph::SymbolicNode*>& expressions);
void generateDerivativeExpressions(const EmbeddedDeformation::FittingPointToPointFunctor& functor, int residualCount,
                                   int variableCount, int dataCount,
                                   QVector<SymbolicGraph::SymbolicNode*>& expressions);

} // namespace BlockSymbolicExpressionGenerate

namespace EmbeddedDeformation {

// 3 residuals, 9 variables, 6 data values.
BlockSymbolicExpressionGenerate::BlockTypeSymbolic makeSmoothBlockTypeSymbolic(float weight);
// K entries, entry k - 1 for k nodes (3 residuals, 6k variables, 4k + 6
// data values); empty for K <= 0.
QVector<BlockSymbolicExpressionGenerate::BlockTypeSymbolic> makePointToPointBlockTypesSymbolic(int K, float weight);

} // namespace EmbeddedDeformation
