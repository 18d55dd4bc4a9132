/*
 * Checks how a node's inputs are read through an evaluation context and how list edits stay
 * private to one handle. A context looks at an input's connection first: a connected source is
 * evaluated by the graph and its result handed on, while an unconnected input gives its own value.
 * Outcomes come back as status codes, with 0 for success, and outputs are passed by pointer, so
 * several tests preload them to see whether they are written. Most context tests share one small
 * graph and connect its nodes as they need.
 */
#include "NodeGraphFixtures.h"

#include "nodegraph/VFnObjectList.h"
#include "nodegraph/VNodeGraphController.h"
#include "nodegraph/VObjectListData.h"

#include <gtest/gtest.h>

using namespace Velm;
using ngtest::intOf;
using ngtest::intType;
using ngtest::kInputs;
using ngtest::kLeft;
using ngtest::kRight;
using ngtest::makeInt;

namespace {

// A graph whose node "probe" has inputs left and right of an Add node; the
// tests read them through a context of their own over that node.
struct ProbeGraph
{
    // Nothing is connected here and probe's inputs get no value, so a test starts with a missing
    // input unless it sets or connects one.
    ProbeGraph()
    {
        probe = graph.addNode(types.add.createNode(), QStringLiteral("probe"));
        source = graph.addNode(types.constant.createNode(), QStringLiteral("source"));
        failing = graph.addNode(types.fail.createNode(), QStringLiteral("failing"));
        graph.setParamValue(source, QStringLiteral("value"), makeInt(41));
    }
    // Each call gives a new context over the same parameters, so what carries over between calls
    // is the state of the graph.
    VEvalContext context() { return VEvalContext(graph.node(probe)->params(), &graph, nullptr); }
    VParamDef* left() { return static_cast<VParamDef*>(graph.param(probe, QStringLiteral("left"))); }

    // Declared before the graph, so it is destroyed after it: the nodes made by these types go
    // first.
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    int probe = -1;
    int source = -1;
    int failing = -1;
};

} // namespace

TEST(EvalStatus, DefaultsAndEquality)
{
    // A default status is an error, so success has to be stated with an explicit 0.
    EXPECT_EQ(VEvalStatus().code(), -1);
    EXPECT_TRUE(VEvalStatus().isError());
    EXPECT_FALSE(VEvalStatus(0).isError());
    // Equality looks at the code and ignores the message.
    EXPECT_EQ(VEvalStatus(3, QStringLiteral("a")), VEvalStatus(3, QStringLiteral("b")));
    EXPECT_NE(VEvalStatus(3), VEvalStatus(4));
}

TEST(EvalContext, UnconnectedInputGivesItsValueUnlessOptional)
{
    ProbeGraph g;
    g.left()->setValue(makeInt(5));
    VDataRef out = makeInt(-1);
    EXPECT_EQ(g.context().getInput(kLeft, &out).code(), 0);
    EXPECT_EQ(intOf(out), 5);

    VDataRef kept = makeInt(-1);
    const VDataRef before = kept;
    // With the third argument true the input is optional: the call succeeds but leaves the output
    // alone, even though the input holds 5.
    EXPECT_EQ(g.context().getInput(kLeft, &kept, true).code(), 0);
    EXPECT_EQ(kept, before);
}

TEST(EvalContext, MissingInputNamesTheLabel)
{
    ProbeGraph g;
    VDataRef out;
    const VEvalStatus status = g.context().getInput(kLeft, &out);
    EXPECT_EQ(status.code(), 3);
    // The message uses the label "Left operand", not the parameter name "left".
    EXPECT_EQ(status.message(), "Missing input Left operand");
    // lookup has its own codes: 2 means no value here, where getInput reports 3.
    EXPECT_EQ(g.context().lookup(kLeft), VInputValue(2, VDataRef()));
}

TEST(EvalContext, ConnectedInputEvaluatesTheSource)
{
    ProbeGraph g;
    ASSERT_TRUE(g.graph.connectNodes(g.source, g.probe, kLeft, 0));
    VDataRef out;
    EXPECT_EQ(g.context().getInput(kLeft, &out).code(), 0);
    EXPECT_EQ(intOf(out), 41);
    EXPECT_EQ(g.graph.node(g.source)->evalCount(), 1);
    const VInputValue found = g.context().lookup(kLeft);
    EXPECT_EQ(found.status, 0);
    // The context hands out the very object the graph stored as the source's result, not a copy.
    EXPECT_EQ(found.data, g.graph.result(g.source));
}

TEST(EvalContext, FailedSourceGivesInvalidInputAndKeepsItsStatus)
{
    ProbeGraph g;
    ASSERT_TRUE(g.graph.connectNodes(g.failing, g.probe, kLeft, 0));
    VDataRef out = makeInt(1);
    const VDataRef before = out;
    const VEvalStatus status = g.context().getInput(kLeft, &out);
    // The source's own code 7 becomes a general 4 for the reader, and the output is not written.
    // The 7 stays on the failing node, and input() below passes it through unchanged.
    EXPECT_EQ(status.code(), 4);
    EXPECT_EQ(status.message(), "Invalid input Left operand");
    EXPECT_EQ(out, before);
    EXPECT_EQ(g.graph.nodeStatus(g.failing).code(), 7);
    EXPECT_EQ(g.context().lookup(kLeft).status, 1);

    VEvalStatus reported;
    EXPECT_TRUE(g.context().input(kLeft, &reported).isNull());
    EXPECT_EQ(reported.code(), 7);
}

TEST(EvalContext, TypedInputRefusesAnotherKind)
{
    ProbeGraph g;
    g.left()->setValue(ngtest::makeText(QStringLiteral("x")));
    VDataRef out;
    const VEvalStatus status = g.context().getTypedInput(kLeft, intType(), &out);
    EXPECT_EQ(status.code(), 2);
    EXPECT_EQ(status.message(), "Input Left operand should be of type Int having Text");
    EXPECT_TRUE(out.isNull());

    // A null value passes the type test.
    g.left()->setValue(VDataRef());
    // Starts at -1, so the 0 checked below proves that the status was written.
    VEvalStatus copied;
    EXPECT_TRUE(g.context().readInput(kLeft, intType(), &out, &copied));
    EXPECT_EQ(copied.code(), 0);
}

TEST(EvalContext, PathsFollowAttributes)
{
    ProbeGraph g;
    VDataRef value = makeInt(1);
    value.setAttribute(QStringLiteral("scale"), makeInt(3));
    g.left()->setValue(value);
    VEvalContext context = g.context();

    // The first part of a path names the input, the next an attribute of its value.
    EXPECT_EQ(intOf(context.resolve(VParamPath("left.scale")).data), 3);
    // A missing attribute: found, but no data; collect gives nothing at all.
    EXPECT_EQ(context.resolve(VParamPath("left.none")), VInputValue(0, VDataRef()));
    // One path without data empties the whole result, although "left" alone would give a value.
    EXPECT_TRUE(context.collect({VParamPath("left"), VParamPath("left.none")}).isEmpty());

    const QVector<VDataRef> both = context.collect({VParamPath("left"), VParamPath("left.scale")});
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0], value);
    const VDataRef list = context.collectAsObjectList({VParamPath("left.scale")});
    ASSERT_TRUE(isObjectList(list));
    EXPECT_EQ(VFnObjectList::items(list).size(), 1);
    // An input without a value gives a null handle here, not an empty list.
    EXPECT_TRUE(context.collectAsObjectList({VParamPath("right")}).isNull());
}

TEST(EvalContext, TupleInputsInOrder)
{
    ProbeGraph g;
    const int sum = g.graph.addNode(g.types.sum.createNode(), QStringLiteral("sum"));
    ASSERT_TRUE(g.graph.connectNodes(g.source, sum, QStringLiteral("inputs"), 0));
    ASSERT_TRUE(g.graph.connectNodes(g.failing, sum, QStringLiteral("inputs"), 1));
    // Made after both connections. The last argument of connectNodes is the place in the tuple, so
    // place 0 gives 41 and place 1 fails.
    VEvalContext context(g.graph.node(sum)->params(), &g.graph, nullptr);
    EXPECT_EQ(context.tupleCount(QStringLiteral("inputs")), 2);
    VEvalStatus status;
    EXPECT_EQ(intOf(context.tupleInput(QStringLiteral("inputs"), 0, &status)), 41);
    EXPECT_EQ(status.code(), 0);
    context.tupleInput(QStringLiteral("inputs"), 1, &status);
    // A failing entry reports its own code and does not disturb the entry read before it.
    EXPECT_EQ(status.code(), 7);
    // Index 2 is one past the end: the result is null with the code for a missing input.
    EXPECT_TRUE(context.tupleInput(QStringLiteral("inputs"), 2, &status).isNull());
    EXPECT_EQ(status.code(), 3);
}

TEST(FnObjectList, WritesNeverShowThroughAnotherHandle)
{
    const VDataRef a = makeInt(1);
    VDataRef list = makeObjectList({a});
    const VDataRef other = list;
    // The wrapper works on the handle it is given by address, so an edit that clones also changes
    // which object `list` refers to.
    VFnObjectList fn(&list);
    fn.append(makeInt(2));
    EXPECT_EQ(fn.count(), 2);
    EXPECT_EQ(VFnObjectList::items(other).size(), 1);
    EXPECT_NE(list.data(), other.data());

    // Only holder now: written in place.
    VData* own = list.data();
    // From the items 1 and 2, set puts `a` in the second place and removeAt drops the first,
    // leaving `a` alone at index 0.
    fn.set(1, a);
    fn.removeAt(0);
    EXPECT_EQ(list.data(), own);
    EXPECT_EQ(fn.at(0), a);
    fn.clear();
    EXPECT_TRUE(fn.isEmpty());
}

TEST(FnObjectList, EqualsComparesItemIdentity)
{
    const VDataRef a = makeInt(1);
    // Same value as `a` but another object, which is what tells identity from equality of values.
    const VDataRef b = makeInt(1);
    VDataRef list = makeObjectList({a, b});
    VFnObjectList fn(&list);
    EXPECT_TRUE(fn.equals(makeObjectList({a, b})));
    EXPECT_TRUE(fn.equals(list));
    EXPECT_FALSE(fn.equals(makeObjectList({a})));
    // The last item holds 1 like `b` but is a new object, so the lists differ. Null and a plain
    // Int are compared without failing and are simply unequal.
    EXPECT_FALSE(fn.equals(makeObjectList({a, makeInt(1)})));
    EXPECT_FALSE(fn.equals(VDataRef()));
    EXPECT_FALSE(fn.equals(a));
}
