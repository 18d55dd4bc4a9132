/*
 * Evaluates and prints expression trees by recursion: an operator node asks its left operand, then
 * its right, and combines the results, while constants and variables end the descent. A new node
 * starts with a count of zero, so its first retainNode() establishes ownership; the last
 * releaseNode() deletes it, and a binary node's destructor then releases its operands in turn.
 */
#include "optimization/SymbolicNode.h"

namespace SymbolicGraph {

void retainNode(SymbolicNode* node)
{
    node->addReference();
}

void releaseNode(SymbolicNode*& slot)
{
    if (!slot)
        return;
    slot->removeReference();
    // While other holders remain, the slot keeps its pointer; releasing it again would take a
    // reference that belongs to one of them.
    if (slot->referenceCount() <= 0) {
        delete slot;
        slot = nullptr;
    }
}

SymbolicNodeBinary::SymbolicNodeBinary(SymbolicNode* left, SymbolicNode* right) : left(left), right(right)
{
    // The same node on both sides, as in x * x, is counted twice and later released twice.
    retainNode(left);
    retainNode(right);
}

SymbolicNodeBinary::~SymbolicNodeBinary()
{
    releaseNode(left);
    releaseNode(right);
}

QString SymbolicNodeBinary::format(const char* pattern) const
{
    // One pass over the pattern, so that a variable name holding "%2" in the
    // left text is not taken for the right operand's placeholder.
    return QString::fromLatin1(pattern).arg(left->toString(), right->toString());
}

double SymbolicNodeAdd::evaluate(const QMap<QString, double>& variables) const
{
    const double a = left->evaluate(variables);
    return a + right->evaluate(variables);
}

QString SymbolicNodeAdd::toString() const
{
    return format("(%1 + %2)");
}

double SymbolicNodeSub::evaluate(const QMap<QString, double>& variables) const
{
    const double a = left->evaluate(variables);
    return a - right->evaluate(variables);
}

QString SymbolicNodeSub::toString() const
{
    return format("(%1 - %2)");
}

double SymbolicNodeMul::evaluate(const QMap<QString, double>& variables) const
{
    const double a = left->evaluate(variables);
    return a * right->evaluate(variables);
}

QString SymbolicNodeMul::toString() const
{
    return format("(%1 * %2)");
}

double SymbolicNodeDiv::evaluate(const QMap<QString, double>& variables) const
{
    const double a = left->evaluate(variables);
    return a / right->evaluate(variables);
}

QString SymbolicNodeDiv::toString() const
{
    return format("(%1 / %2)");
}

double SymbolicNodeConstant::evaluate(const QMap<QString, double>&) const
{
    return value;
}

QString SymbolicNodeConstant::toString() const
{
    // Text can lose precision that evaluate() keeps: 0.0000001 prints as 0.000000f.
    return QString::number(value, 'f', 6) + QLatin1Char('f');
}

double SymbolicNodeVariable::evaluate(const QMap<QString, double>& variables) const
{
    return variables.value(name, 0.0);
}

QString SymbolicNodeVariable::toString() const
{
    return QStringLiteral("%1").arg(name);
}

} // namespace SymbolicGraph
