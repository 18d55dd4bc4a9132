/*
 * Evaluates residuals and Jacobian entries by binding numbers to names in a map and walking stored
 * expression trees with it. The object keeps its trees alive by reference counts: each constructor
 * takes one reference per root, assignment exchanges them, and the destructor gives them back. The
 * residual list fixes the residual count, and that count also indexes the derivative list.
 */
#include "optimization/BlockTypeSymbolic.h"

namespace BlockSymbolicExpressionGenerate {

const QString kVariablePrefix = QStringLiteral("var");
const QString kDataPrefix = QStringLiteral("per");
const QString kDerivativeSuffix = QStringLiteral("der");

namespace {

QString variableName(int i)
{
    return kVariablePrefix + QString::number(i);
}

QString seedName(int i)
{
    return kVariablePrefix + QString::number(i) + kDerivativeSuffix;
}

void bindData(QMap<QString, double>& names, const double* data, int dataCount)
{
    for (int j = 0; j < dataCount; ++j)
        names.insert(kDataPrefix + QString::number(j), data[j]);
}

} // namespace

BlockTypeSymbolic::BlockTypeSymbolic(const QVector<SymbolicGraph::SymbolicNode*>& residualExpressions,
                                     const QVector<SymbolicGraph::SymbolicNode*>& derivativeExpressions,
                                     int variableCount, int dataCount)
    : residualExpressions(residualExpressions), derivativeExpressions(derivativeExpressions),
      m_residualCount(residualExpressions.size()), m_variableCount(variableCount), m_dataCount(dataCount)
{
    retainAll();
}

BlockTypeSymbolic::BlockTypeSymbolic(const BlockTypeSymbolic& other)
    : Block::BlockTypeBase(), residualExpressions(other.residualExpressions),
      derivativeExpressions(other.derivativeExpressions), m_residualCount(other.m_residualCount),
      m_variableCount(other.m_variableCount), m_dataCount(other.m_dataCount)
{
    // The copied lists hold the same node pointers, so this object needs references of its own
    // before its destructor releases them.
    retainAll();
}

BlockTypeSymbolic& BlockTypeSymbolic::operator=(const BlockTypeSymbolic& other)
{
    // The new references first: on self-assignment, or when other shares the
    // trees, releasing first could delete what is about to be taken.
    BlockTypeSymbolic incoming(other);
    // The old references must go while the members still list the old roots. Self-assignment of a
    // root with one reference runs 1, 2 (incoming), 1 (released here), 2 (retained below) and back
    // to 1 when incoming is destroyed.
    releaseAll();
    residualExpressions = incoming.residualExpressions;
    derivativeExpressions = incoming.derivativeExpressions;
    m_residualCount = incoming.m_residualCount;
    m_variableCount = incoming.m_variableCount;
    m_dataCount = incoming.m_dataCount;
    retainAll();
    return *this;
}

BlockTypeSymbolic::~BlockTypeSymbolic()
{
    releaseAll();
}

void BlockTypeSymbolic::retainAll()
{
    for (SymbolicGraph::SymbolicNode* root : residualExpressions)
        SymbolicGraph::retainNode(root);
    for (SymbolicGraph::SymbolicNode* root : derivativeExpressions)
        SymbolicGraph::retainNode(root);
}

void BlockTypeSymbolic::releaseAll()
{
    // Release through copies of the pointers: the lists may be shared with
    // other holders, whose entries must not be cleared.
    for (SymbolicGraph::SymbolicNode* root : qAsConst(residualExpressions))
        SymbolicGraph::releaseNode(root);
    for (SymbolicGraph::SymbolicNode* root : qAsConst(derivativeExpressions))
        SymbolicGraph::releaseNode(root);
}

void BlockTypeSymbolic::evaluate(const double* data, const double* variables, double* residuals)
{
    // The map is built anew on every call, so no value carries over from an earlier evaluation.
    QMap<QString, double> names;
    const int n = variableCount();
    for (int i = 0; i < n; ++i)
        names.insert(variableName(i), variables[i]);
    bindData(names, data, dataCount());
    const int m = residualCount();
    for (int k = 0; k < m; ++k)
        residuals[k] = residualExpressions[k]->evaluate(names);
}

void BlockTypeSymbolic::evaluateJacobian(const double* data, const double* variables, double* jacobian, int first,
                                         int end)
{
    QMap<QString, double> names;
    const int n = variableCount();
    for (int i = 0; i < n; ++i) {
        names.insert(variableName(i), variables[i]);
        // Every seed gets a value, not just those of the requested columns, because a derivative
        // root is a sum over the seeds of all variables.
        names.insert(seedName(i), 0.0);
    }
    bindData(names, data, dataCount());
    const int m = residualCount();
    for (int c = first; c < end; ++c) {
        const QString seed = seedName(c);
        // Inserting under an existing key replaces its value, so exactly one seed is 1 during the
        // walks. For a residual var0 * var1 at 2 and 5, the root is var1 * var0der + var0 *
        // var1der: seed 0 gives 5 and seed 1 gives 2.
        names.insert(seed, 1.0);
        for (int k = 0; k < m; ++k)
            jacobian[(c - first) + k * n] = derivativeExpressions[k]->evaluate(names);
        // Without this reset the next column would hold the sum of its own derivative and this
        // one.
        names.insert(seed, 0.0);
    }
}

} // namespace BlockSymbolicExpressionGenerate
