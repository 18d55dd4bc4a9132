/*
 * Supplies the values, nodes and editing commands that the node-graph tests run on. Values made by
 * makeInt and makeText point at one shared type object per kind. A node's compute reads its inputs
 * through the evaluation context, publishes an integer with setResult and returns a status whose
 * code is 0 on success. A NodeTypes object owns one factory per node class and hands out raw
 * pointers to them, so it has to outlive the nodes and tables made from it. The commands change a
 * graph through its controller and keep what undo needs, so execute has to run before undo, and
 * undo before redo.
 */
#pragma once
// Small data kinds, nodes and node types for the node-graph tests: integers
// with an order, texts without one, and nodes that hold, add, sum, fail or
// only consume integers.

#include "nodegraph/GraphFiles.h"
#include "nodegraph/VCommandNodeGraph.h"
#include "nodegraph/VData.h"
#include "nodegraph/VDataType.h"
#include "nodegraph/VDataTypeObjectList.h"
#include "nodegraph/VEvalContext.h"
#include "nodegraph/VNode.h"
#include "nodegraph/VNodeGraphController.h"
#include "nodegraph/VNodeType.h"
#include "nodegraph/VParamDef.h"
#include "nodegraph/VParamTuple.h"

#include <QJsonValue>

namespace ngtest {

// Parameter names of the test nodes.
inline const QString kLeft = QStringLiteral("left");
inline const QString kRight = QStringLiteral("right");
inline const QString kInputs = QStringLiteral("inputs");

class IntData : public Velm::VData
{
public:
    IntData(int value, Velm::VDataType* type) : VData(type), value(value) {}
    Velm::VData* clone() const override { return new IntData(*this); }
    QJsonValue toJson() const override { return value; }
    // Gives -1, 0 or 1, so 3 against 7 gives -1. Comparing instead of subtracting keeps the sign
    // right for distant values such as INT_MIN and 1, whose difference would overflow. The cast is
    // unchecked, so other must be an IntData.
    int compare(const Velm::VData* other) const override
    {
        const int o = static_cast<const IntData*>(other)->value;
        return value < o ? -1 : (value > o ? 1 : 0);
    }
    int value;
};

class IntType : public Velm::VDataType
{
public:
    // The 1 is also the key of this type in dataTypes(), so the two have to change together.
    IntType() : VDataType(1, QStringLiteral("Int"), QColor(10, 20, 30)) {}
    Velm::VDataRef createFromJson(const QJsonValue& json, const Velm::VDataTypeTable&) const override
    {
        // A null reference is how a type refuses a value; a parameter reading it then reports
        // "invalid value".
        if (!json.isDouble())
            return Velm::VDataRef();
        // The method is const but a value stores a non-const type pointer, hence the cast. Using
        // this ties the new value to the type object that read it.
        return Velm::VDataRef(new IntData(json.toInt(), const_cast<IntType*>(this)));
    }
};

// A kind without an order: every two values compare equal.
class TextData : public Velm::VData
{
public:
    TextData(const QString& text, Velm::VDataType* type) : VData(type), text(text) {}
    Velm::VData* clone() const override { return new TextData(*this); }
    QJsonValue toJson() const override { return text; }
    QString text;
};

class TextType : public Velm::VDataType
{
public:
    TextType() : VDataType(2, QStringLiteral("Text"), QColor(200, 0, 0)) {}
    Velm::VDataRef createFromJson(const QJsonValue& json, const Velm::VDataTypeTable&) const override
    {
        // Only strings are taken; a number is refused, not converted to text.
        if (!json.isString())
            return Velm::VDataRef();
        return Velm::VDataRef(new TextData(json.toString(), const_cast<TextType*>(this)));
    }
};

// Built on the first call and alive until the program ends, so values can keep the raw pointer
// without owning it.
inline IntType* intType()
{
    static IntType type;
    return &type;
}

inline TextType* textType()
{
    static TextType type;
    return &type;
}

inline Velm::VDataRef makeInt(int value)
{
    return Velm::VDataRef(new IntData(value, intType()));
}

inline Velm::VDataRef makeText(const QString& text)
{
    return Velm::VDataRef(new TextData(text, textType()));
}

// The cast is unchecked and the pointer is dereferenced at once, so data must be non-null and hold
// an IntData. Nodes therefore test the status of an input before they call this.
inline int intOf(const Velm::VDataRef& data)
{
    return static_cast<const IntData*>(data.data())->value;
}

// The table is new on each call, but its first two entries point at the shared type objects. A
// value read through it thus has the same type pointer as one from makeInt or makeText.
inline Velm::VDataTypeTable dataTypes()
{
    return {{1, intType()}, {2, textType()}, {21, Velm::VDataTypeObjectList::instance()}};
}

// Holds an integer parameter "value" and delivers it.
class ConstantNode : public Velm::VNode
{
public:
    explicit ConstantNode(Velm::VNodeType* type) : VNode(type)
    {
        // The parameter starts with the value 0, not just with a type, so there is something to
        // deliver before anyone sets it.
        addParam(QStringLiteral("value"), new Velm::VParamDef(makeInt(0)), false);
        setOutput(new Velm::VNodeOutput(intType()));
    }
    Velm::VEvalStatus compute(const Velm::VEvalContext& context, void*) override
    {
        Velm::VDataRef value;
        const Velm::VEvalStatus status = context.getTypedInput(QStringLiteral("value"), intType(), &value);
        // On an error the result is left as it was and the context's status is passed on
        // unchanged.
        if (!status.isError())
            setResult(value);
        return status;
    }
};

// left + right.
class AddNode : public Velm::VNode
{
public:
    explicit AddNode(Velm::VNodeType* type) : VNode(type)
    {
        // Both operands get a type but no value, so nothing can be added until each is set or
        // connected.
        addParam(QStringLiteral("left"), QStringLiteral("Left operand"), new Velm::VParamDef(intType()), false);
        addParam(QStringLiteral("right"), new Velm::VParamDef(intType()), true);
        setOutput(new Velm::VNodeOutput(intType()));
    }
    Velm::VEvalStatus compute(const Velm::VEvalContext& context, void*) override
    {
        Velm::VDataRef left;
        Velm::VDataRef right;
        Velm::VEvalStatus status;
        // readInput returns false after filling in the status. Since left is read first, its error
        // is the one reported when both operands fail.
        if (!context.readInput(QStringLiteral("left"), intType(), &left, &status))
            return status;
        if (!context.readInput(QStringLiteral("right"), intType(), &right, &status))
            return status;
        setResult(makeInt(intOf(left) + intOf(right)));
        return Velm::VEvalStatus(0);
    }
};

// The sum of every input of the tuple "inputs".
class SumNode : public Velm::VNode
{
public:
    explicit SumNode(Velm::VNodeType* type) : VNode(type)
    {
        addParam(QStringLiteral("inputs"), new Velm::VParamTuple(intType()), false);
        setOutput(new Velm::VNodeOutput(intType()));
    }
    Velm::VEvalStatus compute(const Velm::VEvalContext& context, void*) override
    {
        int sum = 0;
        // With no inputs the loop is skipped and the node delivers 0. Inputs 2, 3 and 5 take sum
        // through 2, 5 and 10.
        for (int i = 0; i < context.tupleCount(QStringLiteral("inputs")); ++i) {
            Velm::VEvalStatus status;
            const Velm::VDataRef value = context.tupleInput(QStringLiteral("inputs"), i, &status);
            // The input's own code and message are replaced by 4 and "Invalid input", whereas
            // AddNode passes them on. The test must come before intOf, which needs a value.
            if (status.isError())
                return Velm::VEvalStatus(4, QStringLiteral("Invalid input"));
            sum += intOf(value);
        }
        setResult(makeInt(sum));
        return Velm::VEvalStatus(0);
    }
};

// Always fails with code 7.
class FailNode : public Velm::VNode
{
public:
    explicit FailNode(Velm::VNodeType* type) : VNode(type) { setOutput(new Velm::VNodeOutput(intType())); }
    // Returns without calling setResult, so a run never produces a value.
    Velm::VEvalStatus compute(const Velm::VEvalContext&, void*) override
    {
        return Velm::VEvalStatus(7, QStringLiteral("broken"));
    }
};

// Consumes a value and has no output.
class SinkNode : public Velm::VNode
{
public:
    explicit SinkNode(Velm::VNodeType* type) : VNode(type)
    {
        addParam(QStringLiteral("in"), new Velm::VParamDef(intType()), false);
    }
    // The context is not read, so the node succeeds even when "in" has neither a value nor a
    // connection.
    Velm::VEvalStatus compute(const Velm::VEvalContext&, void*) override { return Velm::VEvalStatus(0); }
};

// Makes a factory for a node class whose constructor takes a VNodeType pointer. Each created node
// is given this factory as its type.
template <class Node>
class NodeType : public Velm::VNodeType
{
public:
    NodeType(const QString& name, int id) : VNodeType(QPixmap()), m_name(name), m_id(id) {}
    Velm::VNode* createNode() override { return new Node(this); }
    int typeId() const override { return m_id; }
    QString name() const override { return m_name; }
    int typeOperation(int, int, void*) override { return 0; }

private:
    QString m_name;
    int m_id;
};

struct NodeTypes
{
    NodeType<ConstantNode> constant{QStringLiteral("Constant"), 1};
    NodeType<AddNode> add{QStringLiteral("Add"), 2};
    NodeType<SumNode> sum{QStringLiteral("Sum"), 3};
    NodeType<FailNode> fail{QStringLiteral("Fail"), 4};
    NodeType<SinkNode> sink{QStringLiteral("Sink"), 5};

    // The keys come from name(), so they cannot drift from the types they lead to. The pointers
    // refer to members of this object and dangle once it is gone.
    Velm::VNodeTypeTable table()
    {
        return {{constant.name(), &constant},
                {add.name(), &add},
                {sum.name(), &sum},
                {fail.name(), &fail},
                {sink.name(), &sink}};
    }
};

// Editing commands as an editor would write them over the controller.
class AddNodeCommand : public Velm::VCommandNodeGraph
{
public:
    AddNodeCommand(Velm::VNodeGraphController* graph, Velm::VNodeType* type, const QString& name)
        : VCommandNodeGraph(graph, QStringLiteral("Add node")), m_type(type), m_name(name)
    {}
    // The pointer is non-null only between an undo and the next redo, when the command alone holds
    // the node. At other times deleting null does nothing.
    ~AddNodeCommand() override { delete m_removed; }
    Velm::VCommandResult execute() override
    {
        // The id is kept because undo removes by it and redo puts the same node back under it, so
        // later commands that name this id still fit.
        id = controller()->addNode(m_type->createNode(), m_name);
        return Velm::VCommandResult(0);
    }
    void undo() override { m_removed = controller()->removeNode(id); }
    void redo() override
    {
        controller()->insertNode(m_removed, id, m_name);
        // The graph has the node again, so the pointer is cleared to keep the destructor from
        // deleting it.
        m_removed = nullptr;
    }
    // Stays -1 until execute has run; public so that a test can pass the new id to other commands.
    int id = -1;

private:
    Velm::VNodeType* m_type;
    QString m_name;
    Velm::VNode* m_removed = nullptr;
};

class ConnectCommand : public Velm::VCommandNodeGraph
{
public:
    ConnectCommand(Velm::VNodeGraphController* graph, int src, int dst, const QString& param, int index)
        : VCommandNodeGraph(graph, QStringLiteral("Connect")), m_src(src), m_dst(dst), m_param(param), m_index(index)
    {}
    Velm::VCommandResult execute() override
    {
        // The controller's true becomes result code 0 and its false becomes 1.
        return Velm::VCommandResult(controller()->connectNodes(m_src, m_dst, m_param, m_index) ? 0 : 1);
    }
    // The destination, parameter and index are enough to find the link, so the source is not
    // needed here.
    void undo() override { controller()->disconnectNodes(m_dst, m_param, m_index); }
    void redo() override { controller()->connectNodes(m_src, m_dst, m_param, m_index); }

private:
    int m_src, m_dst;
    QString m_param;
    int m_index;
};

class SetValueCommand : public Velm::VCommandNodeGraph
{
public:
    SetValueCommand(Velm::VNodeGraphController* graph, int id, const QString& param, const Velm::VDataRef& value)
        : VCommandNodeGraph(graph, QStringLiteral("Set value")), m_id(id), m_param(param), m_value(value)
    {}
    Velm::VCommandResult execute() override
    {
        // Must be read before the new value is written, or undo would restore the new value.
        // Changing 3 to 8 keeps 3 here.
        m_former = controller()->paramValue(m_id, m_param);
        return Velm::VCommandResult(controller()->setParamValue(m_id, m_param, m_value) ? 0 : 1);
    }
    void undo() override { controller()->setParamValue(m_id, m_param, m_former); }
    void redo() override { controller()->setParamValue(m_id, m_param, m_value); }

private:
    int m_id;
    QString m_param;
    Velm::VDataRef m_value;
    Velm::VDataRef m_former;
};

} // namespace ngtest
