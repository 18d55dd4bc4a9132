#pragma once
// BlockSymbolicExpressionGenerate::BlockTypeSymbolic: a block type whose
// residuals and Jacobian are expression trees (SymbolicNode.h) derived once
// from a residual computation, instead of compiled code. Every evaluation
// binds the block's values to names and walks the trees: variable i is
// "var<i>", its derivative seed "var<i>der", data value j "per<j>". Root k of
// the derivative list is the sum over i of d(residual k)/d(variable i) times
// seed i, so evaluating it with one seed at 1 gives one Jacobian entry.
//
// The trees come from the generators in BlockSymbolicExpressionGenerate.h.
// The block type holds one reference on every root of both lists; copies
// share the lists and take their own references. Evaluation only reads the
// trees; construction, copy and destruction change plain counts, so one
// thread at a time. Nothing in the application's flows uses this type.

#include "optimization/BlockTypeBase.h"
#include "optimization/SymbolicNode.h"

#include <QVector>

namespace BlockSymbolicExpressionGenerate {

extern const QString kVariablePrefix;   // "var"
extern const QString kDataPrefix;       // "per"
extern const QString kDerivativeSuffix; // "der"

class BlockTypeSymbolic : public Block::BlockTypeBase
{
public:
    // Both lists need at least as many non-null roots as the first has
    // entries. The caller keeps (and later releases) its own references.
    BlockTypeSymbolic(const QVector<SymbolicGraph::SymbolicNode*>& residualExpressions,
                      const QVector<SymbolicGraph::SymbolicNode*>& derivativeExpressions, int variableCount,
                      int dataCount);
    BlockTypeSymbolic(const BlockTypeSymbolic& other);
    BlockTypeSymbolic& operator=(const BlockTypeSymbolic& other);
    virtual ~BlockTypeSymbolic();

    void evaluate(const double* data, const double* variables, double* residuals) override;
    void evaluateJacobian(const double* data, const double* variables, double* jacobian, int first, int end) override;
    int residualCount() override { return m_residualCount; }
    int variableCount() override { return m_variableCount; }
    int dataCount() override { return m_dataCount; }

    QVector<SymbolicGraph::SymbolicNode*> residualExpressions;
    QVector<SymbolicGraph::SymbolicNode*> derivativeExpressions;

private:
    void retainAll();
    void releaseAll();

    int m_residualCount;
    int m_variableCount;
    int m_dataCount;
};

} // namespace BlockSymbolicExpressionGenerate
