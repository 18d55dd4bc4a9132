/*
 * Tests of the graph controller: how it hands out ids and names, keeps both ends of a connection
 * in step, refuses unsound connections, evaluates nodes and works under undo and redo. Most tests
 * build a few nodes through the Graph helper, connect them from source to destination and watch
 * the controller's signals with QSignalSpy. Evaluation pulls values from the sources and keeps
 * each outcome, failures included, until a change marks the node and those downstream as dirty.
 * The counts of runs and signals are therefore part of what is tested.
 */
#include "NodeGraphFixtures.h"

#include "modules/commands/VCommandsController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Velm;
using ngtest::intOf;
using ngtest::kInputs;
using ngtest::kLeft;
using ngtest::kRight;
using ngtest::makeInt;

namespace {

// A controller together with the node types its nodes are made from, new for each test so that ids
// start at 0.
struct Graph
{
    int add(VNodeType* type, const char* name) { return graph.addNode(type->createNode(), QString::fromLatin1(name)); }
    int constant(int value, const char* name)
    {
        const int id = add(&types.constant, name);
        graph.setParamValue(id, QStringLiteral("value"), makeInt(value));
        return id;
    }

    // Declared before the graph and so destroyed after it, which keeps the types alive as long as
    // the nodes made from them.
    ngtest::NodeTypes types;
    VNodeGraphController graph;
};

} // namespace

TEST(GraphIds, GrowWithoutReuseAndHolesStay)
{
    Graph g;
    QSignalSpy added(&g.graph, &VNodeGraphController::nodeAdded);
    EXPECT_EQ(g.add(&g.types.sink, "a"), 0);
    EXPECT_EQ(g.add(&g.types.sink, "b"), 1);
    // The removed node is handed back, and the caller must delete it.
    VNode* removed = g.graph.removeNode(0);
    ASSERT_NE(removed, nullptr);
    delete removed;
    // Id 0 is free again but is not given out, so an id held elsewhere cannot come to mean a
    // different node.
    EXPECT_EQ(g.add(&g.types.sink, "c"), 2);
    EXPECT_EQ(g.graph.nodeIds(), (QVector<int>{1, 2}));
    EXPECT_TRUE(g.graph.nodeName(0).isNull());

    // Inserting at a chosen id may skip some; 3 and 4 become holes here.
    EXPECT_TRUE(g.graph.insertNode(g.types.sink.createNode(), 5, QStringLiteral("e")));
    EXPECT_EQ(g.graph.nodeIds(), (QVector<int>{1, 2, 5}));
    EXPECT_EQ(added.last().at(0).toInt(), 5);
    // These are ids of types, one for each existing node; all three nodes are sinks.
    EXPECT_EQ(g.graph.nodeTypeIds(), (QVector<int>{5, 5, 5}));

    // An occupied, negative or absurd id is refused and the node stays the caller's.
    VNode* spare = g.types.sink.createNode();
    EXPECT_FALSE(g.graph.insertNode(spare, 5, QStringLiteral("x")));
    EXPECT_FALSE(g.graph.insertNode(spare, -1, QStringLiteral("x")));
    EXPECT_FALSE(g.graph.insertNode(spare, VNodeGraphController::maxNodeId + 1, QStringLiteral("x")));
    // The highest id 5 plus one, holes included. The refused insertions did not extend it.
    EXPECT_EQ(g.graph.idCount(), 6);
    delete spare;
}

TEST(GraphNames, RenameSignalsOnlyChangesAndUniqueNamesCount)
{
    Graph g;
    const int a = g.add(&g.types.sink, "Blur01");
    QSignalSpy changed(&g.graph, &VNodeGraphController::nodePropertyChanged);
    g.graph.renameNode(a, QStringLiteral("Blur01"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(g.graph.uniqueName(QStringLiteral("Blur")), "Blur02");
    g.add(&g.types.sink, "Blur02");
    EXPECT_EQ(g.graph.uniqueName(QStringLiteral("Blur")), "Blur03");
    EXPECT_EQ(g.graph.uniqueName(QStringLiteral("Sharpen")), "Sharpen01");
    g.graph.renameNode(a, QStringLiteral("Other"));
    EXPECT_EQ(changed.count(), 1);
    // With Blur01 renamed, Blur02 is the one left. The lowest free number is taken, not the one
    // after the highest.
    EXPECT_EQ(g.graph.uniqueName(QStringLiteral("Blur")), "Blur01");
}

TEST(GraphConnections, SingleValueConnectAndDisconnect)
{
    Graph g;
    const int a = g.constant(2, "a");
    const int b = g.add(&g.types.add, "b");
    const int c = g.add(&g.types.sink, "c");
    ASSERT_TRUE(g.graph.connectNodes(b, c, QStringLiteral("in"), 0));
    // Brings b and c up to date first, so that the dirty marks checked below come from the new
    // connection. c is not touched by it directly and shows that the mark travels downstream.
    g.graph.evaluate(b, nullptr);
    g.graph.evaluate(c, nullptr);

    QSignalSpy connected(&g.graph, &VNodeGraphController::nodesConnected);
    QSignalSpy disconnected(&g.graph, &VNodeGraphController::nodesDisconnected);
    ASSERT_TRUE(g.graph.connectNodes(a, b, kLeft, 0));
    EXPECT_TRUE(g.graph.isNodeDirty(b));
    EXPECT_TRUE(g.graph.isNodeDirty(c));
    EXPECT_EQ(g.graph.connections(a), (QVector<VConnection>{VConnection(b, kLeft, 0)}));
    EXPECT_EQ(g.graph.paramSourceId(b, kLeft), a);
    EXPECT_TRUE(g.graph.hasConnection(a, b, kLeft));
    EXPECT_EQ(connected.count(), 1);

    ASSERT_TRUE(g.graph.disconnectNodes(b, kLeft, 0));
    EXPECT_TRUE(g.graph.connections(a).isEmpty());
    EXPECT_EQ(g.graph.paramSourceId(b, kLeft), -1);
    ASSERT_EQ(disconnected.count(), 1);
    // The call names just the destination; the signal reports the source that was found there.
    EXPECT_EQ(disconnected.at(0).at(0).toInt(), a);

    // Nothing left to disconnect: nothing emitted.
    EXPECT_FALSE(g.graph.disconnectNodes(b, kLeft, 0));
    EXPECT_EQ(disconnected.count(), 1);
}

TEST(GraphConnections, TuplePositionsStayTrueThroughInsertAndRemove)
{
    Graph g;
    const int a = g.constant(1, "a");
    const int b = g.constant(10, "b");
    const int c = g.constant(100, "c");
    const int sum = g.add(&g.types.sum, "sum");
    ASSERT_TRUE(g.graph.connectNodes(a, sum, kInputs, 0));
    ASSERT_TRUE(g.graph.connectNodes(b, sum, kInputs, 1));
    // Before the former second entry.
    ASSERT_TRUE(g.graph.connectNodes(c, sum, kInputs, 1));
    // The pointer stays in use across the later changes, so it reads the tuple's current state
    // each time.
    auto* tuple = static_cast<VParamTuple*>(g.graph.param(sum, kInputs));
    // Inserting c at 1 moves b from 1 to 2, and the record kept at b has to move with it.
    EXPECT_EQ(tuple->connectedNodeIds(), (QVector<int>{a, c, b}));
    // Every source records the position it now feeds.
    EXPECT_EQ(g.graph.connections(b), (QVector<VConnection>{VConnection(sum, kInputs, 2)}));

    // Removing position 1 takes out c and moves b back to 1, so the next call with the same
    // position removes b. After that 1 is past the end and the call is refused.
    ASSERT_TRUE(g.graph.disconnectNodes(sum, kInputs, 1));
    EXPECT_EQ(tuple->connectedNodeIds(), (QVector<int>{a, b}));
    EXPECT_TRUE(g.graph.connections(c).isEmpty());
    ASSERT_TRUE(g.graph.disconnectNodes(sum, kInputs, 1));
    EXPECT_TRUE(g.graph.connections(b).isEmpty());
    EXPECT_EQ(g.graph.connections(a), (QVector<VConnection>{VConnection(sum, kInputs, 0)}));
    EXPECT_FALSE(g.graph.disconnectNodes(sum, kInputs, 1));
}

// The connections a to b and b to c are made first, so c to a would close a ring of three. The
// right input of a is free, which leaves the ring as the reason for refusing. The tuple of sum is
// empty, so 0 is its one valid position.
TEST(GraphConnections, UnsoundConnectionsAreRefused)
{
    Graph g;
    const int a = g.add(&g.types.add, "a");
    const int b = g.add(&g.types.add, "b");
    const int c = g.add(&g.types.add, "c");
    const int sink = g.add(&g.types.sink, "sink");
    const int sum = g.add(&g.types.sum, "sum");
    ASSERT_TRUE(g.graph.connectNodes(a, b, kLeft, 0));
    ASSERT_TRUE(g.graph.connectNodes(b, c, kLeft, 0));

    QSignalSpy connected(&g.graph, &VNodeGraphController::nodesConnected);
    const struct
    {
        int src, dst;
        const char* param;
        int index;
        const char* why;
    } cases[] = {
        {c, a, "right", 0, "closes a cycle"},
        {a, a, "right", 0, "connects a node to itself"},
        {sink, a, "right", 0, "source without output"},
        {a, b, "left", 0, "single value already connected"},
        {a, b, "none", 0, "no such parameter"},
        {a, 99, "left", 0, "no such node"},
        {a, sum, "inputs", 1, "tuple position beyond the end"},
        {a, sum, "inputs", -1, "negative tuple position"},
    };
    for (const auto& k : cases)
        EXPECT_FALSE(g.graph.connectNodes(k.src, k.dst, QString::fromLatin1(k.param), k.index)) << k.why;
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(g.graph.connections(a).size(), 1);
}

// 2 + 3 = 5 at first. Asking again runs nothing, yet still signals nodeComputed. After the source
// changes to 10, both nodes run again and give 13.
TEST(GraphEvaluation, ComputesOnceUntilSomethingChanges)
{
    Graph g;
    const int a = g.constant(2, "a");
    const int b = g.add(&g.types.add, "b");
    g.graph.setParamValue(b, kRight, makeInt(3));
    ASSERT_TRUE(g.graph.connectNodes(a, b, kLeft, 0));
    QSignalSpy computed(&g.graph, &VNodeGraphController::nodeComputed);

    EXPECT_EQ(g.graph.evaluate(b, nullptr).code(), 0);
    EXPECT_EQ(intOf(g.graph.result(b)), 5);
    EXPECT_EQ(g.graph.node(b)->evalCount(), 1);
    EXPECT_EQ(g.graph.evaluate(b, nullptr).code(), 0);
    EXPECT_EQ(g.graph.node(b)->evalCount(), 1);
    EXPECT_EQ(computed.count(), 3); // a and b, then b answered from its last run

    g.graph.setParamValue(a, QStringLiteral("value"), makeInt(10));
    EXPECT_EQ(g.graph.evaluate(b, nullptr).code(), 0);
    EXPECT_EQ(intOf(g.graph.result(b)), 13);
    EXPECT_EQ(g.graph.node(a)->evalCount(), 2);
}

// f is evaluated first, so b later meets a source that has already run. The 7 is f's own failure,
// and 4 is what b reports because its input failed. f keeps its count of 1, as its stored failure
// is used and it is not run again.
TEST(GraphEvaluation, FailedNodeKeepsFailingUntilChanged)
{
    Graph g;
    const int f = g.add(&g.types.fail, "f");
    const int b = g.add(&g.types.add, "b");
    g.graph.setParamValue(b, kRight, makeInt(3));
    ASSERT_TRUE(g.graph.connectNodes(f, b, kLeft, 0));
    EXPECT_EQ(g.graph.evaluate(f, nullptr).code(), 7);
    // f is up to date but failed: b must not read it as a success.
    EXPECT_EQ(g.graph.evaluate(b, nullptr).code(), 4);
    EXPECT_EQ(g.graph.node(f)->evalCount(), 1);
    EXPECT_TRUE(g.graph.result(b).isNull());
}

// A diamond: a feeds b and c, and both feed d. With a = 1, b and c give 1 + 1 = 2 each and d gives
// 4. d is reached by two paths, and so is a when values are pulled, but the second evaluation must
// run each node just once more.
TEST(GraphEvaluation, InvalidationReachesEveryDownstreamNodeOnce)
{
    Graph g;
    const int a = g.constant(1, "a");
    const int b = g.add(&g.types.add, "b");
    const int c = g.add(&g.types.add, "c");
    const int d = g.add(&g.types.add, "d");
    for (auto [src, dst, param] : {std::tuple{a, b, kLeft}, {a, c, kLeft}, {b, d, kLeft}, {c, d, kRight}})
        ASSERT_TRUE(g.graph.connectNodes(src, dst, param, 0));
    g.graph.setParamValue(b, kRight, makeInt(1));
    g.graph.setParamValue(c, kRight, makeInt(1));
    EXPECT_EQ(g.graph.evaluate(d, nullptr).code(), 0);
    EXPECT_EQ(intOf(g.graph.result(d)), 4);
    for (int id : {a, b, c, d})
        EXPECT_FALSE(g.graph.isNodeDirty(id));
    g.graph.invalidate(a);
    for (int id : {a, b, c, d})
        EXPECT_TRUE(g.graph.isNodeDirty(id));
    EXPECT_EQ(g.graph.evaluate(d, nullptr).code(), 0);
    for (int id : {a, b, c, d})
        EXPECT_EQ(g.graph.node(id)->evalCount(), 2);
}

// connectNodes would refuse this cycle, but a parameter can be set without it, so evaluation must
// notice by itself that b is needed for its own value. Otherwise it would call itself without end.
TEST(GraphEvaluation, CycleMadeBehindTheControllerEndsWithAnError)
{
    Graph g;
    const int a = g.add(&g.types.add, "a");
    const int b = g.add(&g.types.add, "b");
    ASSERT_TRUE(g.graph.connectNodes(a, b, kLeft, 0));
    // The parameter is set directly, past the connection checks.
    static_cast<VParamDef*>(g.graph.param(a, kLeft))->setConnectedNodeId(b);
    const VEvalStatus status = g.graph.evaluate(b, nullptr);
    EXPECT_EQ(status.code(), 4);
    EXPECT_EQ(g.graph.nodeStatus(a).code(), 4);
}

TEST(GraphEvaluation, LongChainsStopAtTheNestingLimit)
{
    Graph g;
    const int first = g.constant(1, "n0");
    int previous = first;
    // With the constant this makes a chain of maxEvaluationDepth + 6 nodes, too deep to evaluate
    // from its end in one go. Each link adds 0, so the 1 at the start must arrive unchanged.
    for (int i = 1; i <= VNodeGraphController::maxEvaluationDepth + 5; ++i) {
        const int next = g.add(&g.types.add, "n");
        g.graph.setParamValue(next, kRight, makeInt(0));
        ASSERT_TRUE(g.graph.connectNodes(previous, next, kLeft, 0));
        previous = next;
    }
    EXPECT_TRUE(g.graph.evaluate(previous, nullptr).isError());
    // The failure stands until something changes; evaluated from nearer the
    // source after that, the chain computes in two steps.
    EXPECT_TRUE(g.graph.evaluate(previous, nullptr).isError());
    g.graph.invalidate(first);
    // The ids are consecutive, so previous - 10 is ten links nearer the source and within the
    // limit. Its result is then kept, and the last call has just the ten remaining links to
    // compute.
    EXPECT_EQ(g.graph.evaluate(previous - 10, nullptr).code(), 0);
    EXPECT_EQ(g.graph.evaluate(previous, nullptr).code(), 0);
    EXPECT_EQ(intOf(g.graph.result(previous)), 1);
}

TEST(GraphEditorState, SelectionAndPropertiesSignal)
{
    Graph g;
    const int a = g.add(&g.types.sink, "a");
    const int b = g.add(&g.types.sink, "b");
    QSignalSpy selection(&g.graph, &VNodeGraphController::nodesSelectionChanged);
    QSignalSpy property(&g.graph, &VNodeGraphController::nodePropertyChanged);
    g.graph.setSelection({b});
    EXPECT_EQ(g.graph.selectedNodeIds(), (QVector<int>{b}));
    g.graph.setNodeSelected(a, true);
    g.graph.setNodeSelected(a, true);
    // Listed by id and not in the order of selecting, since b was selected first.
    EXPECT_EQ(g.graph.selectedNodeIds(), (QVector<int>{a, b}));
    g.graph.clearSelection();
    EXPECT_TRUE(g.graph.selectedNodeIds().isEmpty());
    // Equal to the number of selection calls, including the one that selects a a second time.
    EXPECT_EQ(selection.count(), 4);

    g.graph.setNodePosition(a, QPointF(3, 4));
    g.graph.setNodeAlwaysVisible(a, false);
    g.graph.setNodeColor(a, Qt::blue);
    g.graph.clearNodeColor(a);
    // One signal for each of the four setters, clearing the colour included.
    EXPECT_EQ(property.count(), 4);
    EXPECT_EQ(g.graph.nodePosition(a), QPointF(3, 4));
    EXPECT_FALSE(g.graph.isNodeAlwaysVisible(a));
    EXPECT_FALSE(g.graph.nodeHasColor(a));
}

TEST(GraphCommands, UndoAndRedoRestoreNodesConnectionsAndValues)
{
    Graph g;
    // Declared after the graph and so destroyed before it, while the graph its commands point to
    // still exists.
    VCommandsController stack(-1);
    auto* addA = new ngtest::AddNodeCommand(&g.graph, &g.types.constant, QStringLiteral("a"));
    auto* addB = new ngtest::AddNodeCommand(&g.graph, &g.types.add, QStringLiteral("b"));
    stack.doCommand(addA);
    stack.doCommand(addB);
    // Copied because the later commands refer to the nodes by id.
    const int a = addA->id;
    const int b = addB->id;
    stack.doCommand(new ngtest::ConnectCommand(&g.graph, a, b, kLeft, 0));
    stack.doCommand(new ngtest::SetValueCommand(&g.graph, b, kRight, makeInt(5)));
    EXPECT_EQ(g.graph.evaluate(b, nullptr).code(), 0);
    // No value was set on the constant, which adds 0 here, so the 5 comes from the right input
    // alone.
    EXPECT_EQ(intOf(g.graph.result(b)), 5);

    // Undo runs backwards: the connection has to be gone before node b, at which it ends, is taken
    // out.
    ASSERT_TRUE(stack.undo()); // value
    ASSERT_TRUE(stack.undo()); // connection
    EXPECT_FALSE(g.graph.hasConnection(a, b, kLeft));
    EXPECT_EQ(g.graph.paramSourceId(b, kLeft), -1);
    ASSERT_TRUE(stack.undo()); // node b
    EXPECT_EQ(g.graph.nodeIds(), (QVector<int>{a}));

    // Node b must return under its former id, since the connection and value commands redone after
    // it still name that id.
    ASSERT_TRUE(stack.redo());
    ASSERT_TRUE(stack.redo());
    ASSERT_TRUE(stack.redo());
    EXPECT_TRUE(g.graph.hasConnection(a, b, kLeft));
    EXPECT_EQ(g.graph.evaluate(b, nullptr).code(), 0);
    EXPECT_EQ(intOf(g.graph.result(b)), 5);
}
