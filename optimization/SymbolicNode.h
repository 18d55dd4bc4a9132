#pragma once
// Reference-counted expression trees over doubles: the four binary arithmetic
// operations, constants and named variables. A tree is evaluated against a
// table of variable values (a missing name counts as 0) and printed as fully
// parenthesised infix text. Nodes are immutable and trees are built bottom-up,
// so no cycle can arise; shared subtrees are shared, not copied.
//
// Ownership: intrusive, non-atomic counts. Every holder (a container, a binary
// node for each operand, a list of roots) takes one reference with
// retainNode() and gives it back with releaseNode(), which deletes the node
// when its count drops to zero. A tree and its handles belong to one thread
// at a time. Nothing in the application builds expressions.

#include <QMap>
#include <QString>

namespace SymbolicGraph {

class SymbolicNode
{
public:
    SymbolicNode() = default;
    SymbolicNode(const SymbolicNode&) = delete;
    SymbolicNode& operator=(const SymbolicNode&) = delete;
    virtual ~SymbolicNode() = default;

    virtual double evaluate(const QMap<QString, double>& variables) const = 0;
    virtual QString toString() const = 0;

    int referenceCount() const { return m_referenceCount; }
    void addReference() { ++m_referenceCount; }
    // Never deletes; releaseNode() does.
    void removeReference() { --m_referenceCount; }

private:
    int m_referenceCount = 0;
};

// Adds one reference; node must not be null.
void retainNode(SymbolicNode* node);
// Drops the slot's reference; at zero the node is deleted and the slot
// cleared. A null slot is left alone.
void releaseNode(SymbolicNode*& slot);

// Holds one reference on each operand, released by the destructor.
class SymbolicNodeBinary : public SymbolicNode
{
public:
    SymbolicNodeBinary(SymbolicNode* left, SymbolicNode* right);
    ~SymbolicNodeBinary() override;

    SymbolicNode* left;
    SymbolicNode* right;

protected:
    QString format(const char* pattern) const;
};

class SymbolicNodeAdd : public SymbolicNodeBinary
{
public:
    using SymbolicNodeBinary::SymbolicNodeBinary;
    double evaluate(const QMap<QString, double>& variables) const override;
    QString toString() const override;
};

class SymbolicNodeSub : public SymbolicNodeBinary
{
public:
    using SymbolicNodeBinary::SymbolicNodeBinary;
    double evaluate(const QMap<QString, double>& variables) const override;
    QString toString() const override;
};

class SymbolicNodeMul : public SymbolicNodeBinary
{
public:
    using SymbolicNodeBinary::SymbolicNodeBinary;
    double evaluate(const QMap<QString, double>& variables) const override;
    QString toString() const override;
};

class SymbolicNodeDiv : public SymbolicNodeBinary
{
public:
    using SymbolicNodeBinary::SymbolicNodeBinary;
    double evaluate(const QMap<QString, double>& variables) const override;
    QString toString() const override;
};

// Prints with six fixed decimals and a trailing "f" (2.000000f); evaluates to
// the full double.
class SymbolicNodeConstant : public SymbolicNode
{
public:
    explicit SymbolicNodeConstant(double value) : value(value) {}
    double evaluate(const QMap<QString, double>& variables) const override;
    QString toString() const override;

    const double value;
};

class SymbolicNodeVariable : public SymbolicNode
{
public:
    explicit SymbolicNodeVariable(const QString& name) : name(name) {}
    double evaluate(const QMap<QString, double>& variables) const override;
    QString toString() const override;

    const QString name;
};

} // namespace SymbolicGraph
