/*
 * Tests of writing a node graph to a document and reading it back, in the binary and the text form
 * of Qt's JSON. Small documents are put together from text templates or, for malformed binary
 * data, word by word, and handed to loadGraph; a QByteArray is read as binary JSON, a QString as
 * text. Good loads are judged by comparing descriptions of both graphs, by their connections or by
 * evaluating a node. Refused loads are judged by their error and by the target graph staying as it
 * was. The node types are declared before the graphs in each test, so they outlive them.
 */
#include "JsonText.h"
#include "NodeGraphFixtures.h"

#include "modules/commands/VCommandsController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

using namespace Velm;
using ngtest::intOf;
using ngtest::kInputs;
using ngtest::kLeft;
using ngtest::kRight;
using ngtest::makeInt;

namespace {

// Encodes an object without going through saveGraph, so a test can also produce documents from
// graphs that were put into an unsound state on purpose.
QByteArray binary(const QJsonObject& object)
{
    // toBinaryData is marked deprecated in later Qt 5 releases, and the macros silence that
    // warning for this call alone. They act at compile time, so the pop takes effect although it
    // stands after the return.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument(object).toBinaryData();
    QT_WARNING_POP
}

// Everything a document should carry of a graph: the nodes' JSON and every
// output's connections (as a set: the order of connecting is not kept).
QByteArray describe(const VNodeGraphController& graph)
{
    // The members are keyed by node name, which leaves room for the extra members added below.
    QJsonObject description = graphToJson(graph);
    for (int id : graph.nodeIds()) {
        // A copy, so sorting leaves the graph's own order alone.
        QVector<VConnection> sorted = graph.connections(id);
        // All three fields are compared because one source can feed the same tuple twice, and
        // those two connections differ in their index alone.
        std::sort(sorted.begin(), sorted.end(), [](const VConnection& x, const VConnection& y) {
            return std::tie(x.nodeId, x.paramName, x.index) < std::tie(y.nodeId, y.paramName, y.index);
        });
        QJsonArray connections;
        for (const VConnection& c : sorted)
            connections.append(QJsonArray{c.nodeId, c.paramName, c.index});
        // A valid node name has no spaces, so this key cannot collide with the member of a node.
        description.insert(QStringLiteral("connections of %1").arg(id), connections);
    }
    // QJsonObject keeps its keys sorted, so equal graphs give equal bytes in whatever order the
    // members were inserted.
    return QJsonDocument(description).toJson(QJsonDocument::Compact);
}

// A small node of every kind, as a text to embed.
const char* kConstant = R"({"nodeType": "Constant", "x": 0, "y": 0, "isAlwaysVisible": true, "hasColor": false,
    "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "params": {"value": {"value": 2}}, "nodeId": %1})";
// %2 stands before %1 in this text, but QString::arg fills the lowest-numbered marker first, so
// the node's own id still has to be given before the source.
const char* kAdd = R"({"nodeType": "Add", "x": 0, "y": 0, "isAlwaysVisible": true, "hasColor": false,
    "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "params": {"left": {"connectedNodeId": %2}, "right": {"value": 1}},
    "nodeId": %1})";

// Fills in a template: node(kAdd, 1, 0) is an Add node with id 1 whose left input comes from node
// 0 and whose right input is the fixed value 1. A constant takes no source, so the default of -1
// goes unused there.
QByteArray node(const char* form, int id, int source = -1)
{
    const QString text = QString::fromLatin1(form).arg(id);
    // Calling arg() on a text without a marker prints a warning, so the source is filled in just
    // where %2 is present.
    return (text.contains(QLatin1String("%2")) ? text.arg(source) : text).toUtf8();
}

} // namespace

// The graph is built and changed through commands, then partly undone and redone, so that what
// gets saved is the result of editing. The ids come out as a = 0, b = 1, scratch = 2, sum = 3 and
// plus = 4.
TEST(GraphFiles, EditedGraphWrittenAndReadBackIsTheSameGraph)
{
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    VCommandsController stack(-1);
    // The command can still be read after doCommand because the stack keeps it for undo.
    auto add = [&](VNodeType* type, const char* name) {
        auto* command = new ngtest::AddNodeCommand(&graph, type, QString::fromLatin1(name));
        stack.doCommand(command);
        return command->id;
    };
    const int a = add(&types.constant, "a");
    const int b = add(&types.constant, "b");
    const int scratch = add(&types.sink, "scratch");
    const int sum = add(&types.sum, "total");
    const int plus = add(&types.add, "plus");
    // removeNode hands the node back to its caller, who has to delete it. This goes past the
    // command stack, and the three undos below do not reach back to the command that added the
    // node.
    delete graph.removeNode(scratch); // leaves a hole at its id
    stack.doCommand(new ngtest::SetValueCommand(&graph, a, QStringLiteral("value"), makeInt(3)));
    stack.doCommand(new ngtest::SetValueCommand(&graph, b, QStringLiteral("value"), makeInt(40)));
    stack.doCommand(new ngtest::ConnectCommand(&graph, a, sum, kInputs, 0));
    // Position 0 again, so b goes before a and the tuple holds {b, a}. The next connection inserts
    // a second time at 1, which gives {b, a, a} with one source feeding two positions.
    stack.doCommand(new ngtest::ConnectCommand(&graph, b, sum, kInputs, 0));
    stack.doCommand(new ngtest::ConnectCommand(&graph, a, sum, kInputs, 1));
    stack.doCommand(new ngtest::ConnectCommand(&graph, sum, plus, kLeft, 0));
    stack.doCommand(new ngtest::SetValueCommand(&graph, plus, kRight, makeInt(100)));
    // Takes back the value 100, the connection into plus and the second connection of a, in that
    // order, and then restores them. A redo that went wrong would show in the result of 146.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stack.undo());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stack.redo());
    // A negative and a fractional coordinate and four different channel values are used so that a
    // lost sign, a lost fraction or swapped channels would show in the comparison.
    graph.setNodePosition(plus, QPointF(-20, 7.25));
    graph.setNodeColor(sum, QColor(9, 8, 7, 6));
    graph.setNodeAlwaysVisible(a, false);
    ASSERT_EQ(graph.evaluate(plus, nullptr).code(), 0);
    // The sum is 40 + 3 + 3 = 46, and plus adds its right value of 100.
    EXPECT_EQ(intOf(graph.result(plus)), 146);

    QByteArray data;
    QString error;
    ASSERT_TRUE(saveGraph(graph, &data, &error)) << error.toStdString();
    VNodeGraphController loaded;
    // Attached before the load, so that it sees the signals sent during it.
    QSignalSpy connected(&loaded, &VNodeGraphController::nodesConnected);
    ASSERT_TRUE(loadGraph(data, types.table(), ngtest::dataTypes(), &loaded, &error)) << error.toStdString();

    EXPECT_EQ(describe(loaded).toStdString(), describe(graph).toStdString());
    EXPECT_EQ(loaded.nodeIds(), graph.nodeIds());
    EXPECT_FALSE(loaded.hasNode(scratch));
    // Three connections into the tuple and one into plus.
    EXPECT_EQ(connected.count(), 4);
    // The order within a tuple belongs to the graph and must survive, unlike the order in which an
    // output's connections were made.
    EXPECT_EQ(static_cast<VParamTuple*>(loaded.param(sum, kInputs))->connectedNodeIds(), (QVector<int>{b, a, a}));
    ASSERT_EQ(loaded.evaluate(plus, nullptr).code(), 0);
    EXPECT_EQ(intOf(loaded.result(plus)), 146);
}

// The nodes get ids 0, 1 and 2. Removing the middle one must not move b down to 1, because
// connections in a document refer to nodes by id.
TEST(GraphFiles, HolesAreNotWrittenAndStayHoles)
{
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    graph.addNode(types.sink.createNode(), QStringLiteral("a"));
    graph.addNode(types.sink.createNode(), QStringLiteral("gone"));
    graph.addNode(types.sink.createNode(), QStringLiteral("b"));
    delete graph.removeNode(1);
    const QJsonObject json = graphToJson(graph);
    EXPECT_EQ(json.keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(json.value("b").toObject().value("nodeId").toInt(), 2);

    QVector<VNode*> nodes;
    QVector<QString> names;
    QVector<VPendingConnection> pending;
    QString error;
    // No controller takes part here, so the nodes that were read belong to the test, which deletes
    // them at the end.
    ASSERT_TRUE(readGraph(json, types.table(), ngtest::dataTypes(), &nodes, &names, &pending, &error));
    // The vector is indexed by id, so its size is the largest id plus one, 2 + 1 = 3, with a null
    // entry at the hole.
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[1], nullptr);
    EXPECT_TRUE(names[1].isNull());
    // Deleting the null entry of the hole does nothing.
    qDeleteAll(nodes);
}

// Each document is refused for the first rule it breaks. The nearly empty objects gain one member
// at a time, which also fixes the order of the checks: nodeId, then nodeType, then
// isAlwaysVisible.
TEST(GraphFiles, MalformedDocumentsAreRefusedWithTheirReason)
{
    // Three Add nodes share one error text for different reasons: node 1 refers to itself, to 7
    // beyond the last id, and node 2 refers to 1, which is a hole. Two nodes that refer to each
    // other are reported as a cycle instead. In the last case source 0 exists and 9 does not, so
    // checking just the first entry of a tuple would miss it.
    const struct
    {
        QByteArray json;
        const char* error;
    } cases[] = {
        {"{\"1x\": " + node(kConstant, 0) + "}", "Invalid node name \"1x\""},
        {R"({"a": {}})", "Invalid node \"a\""},
        {R"({"a": 5})", "Invalid node \"a\""},
        {"{\"a\": " + node(kConstant, -1) + "}", "In node \"a\" negative nodeId"},
        {R"({"a": {"nodeType": "Constant"}})", "In node \"a\" \"nodeId\" is not specified"},
        {R"({"a": {"nodeId": "0"}})", "In node \"a\" \"nodeId\" is not a JSON Number"},
        {R"({"a": {"nodeId": 0}})", "In node \"a\" failed to read nodeType"},
        {R"({"a": {"nodeId": 0, "nodeType": "X"}})", "In node \"a\" unknown node type \"X\""},
        {R"({"a": {"nodeId": 0, "nodeType": "Constant"}})", "In node \"a\" \"isAlwaysVisible\" is not specified"},
        {"{\"a\": " + node(kConstant, 0) + ", \"b\": " + node(kAdd, 1, 1) + "}",
         "Reference to invalid nodeId in node \"b\" in param \"left\""},
        {"{\"a\": " + node(kConstant, 0) + ", \"b\": " + node(kAdd, 1, 7) + "}",
         "Reference to invalid nodeId in node \"b\" in param \"left\""},
        {"{\"a\": " + node(kConstant, 0) + ", \"b\": " + node(kAdd, 2, 1) + "}",
         "Reference to invalid nodeId in node \"b\" in param \"left\""},
        {"{\"a\": " + node(kAdd, 0, 1) + ", \"b\": " + node(kAdd, 1, 0) + "}",
         "Cycle of connections through node \"a\""},
        {"{\"a\": " + node(kConstant, 0) + ", \"b\": " + node(kConstant, 0) + "}", "In node \"b\" duplicate nodeId"},
        {"{\"a\": " + node(kConstant, 2000000000) + "}", "In node \"a\" nodeId out of range"},
        {R"({"a": {"nodeId": 1e300}})", "In node \"a\" nodeId is not an integer"},
        {R"({"a": {"nodeId": 0.5}})", "In node \"a\" nodeId is not an integer"},
        {"{\"a\": " + node(kConstant, 0)
             + ", \"s\": {\"nodeType\": \"Sum\", \"x\": 0, \"y\": 0, \"isAlwaysVisible\": true,"
               " \"hasColor\": false, \"color\": {\"r\": 0, \"g\": 0, \"b\": 0, \"a\": 0}, \"nodeId\": 1,"
               " \"params\": {\"inputs\": {\"connectedNodeIds\": [0, 9]}}}}",
         "Reference to invalid nodeId in node \"s\" in param \"inputs\""},
    };
    ngtest::NodeTypes types;
    for (const auto& c : cases) {
        // A new graph for each case, so ids taken in one cannot affect the next.
        VNodeGraphController graph;
        QSignalSpy added(&graph, &VNodeGraphController::nodeAdded);
        QString error;
        EXPECT_FALSE(loadGraph(QString::fromUtf8(c.json), types.table(), ngtest::dataTypes(), &graph, &error))
            << c.error;
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // No id may be taken and no signal sent, even where a valid node a comes before the bad
        // node b.
        EXPECT_EQ(graph.idCount(), 0);
        EXPECT_EQ(added.count(), 0);
    }
}

TEST(GraphFiles, ReferenceToANodeWithoutOutputIsRefused)
{
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    const int sink = graph.addNode(types.sink.createNode(), QStringLiteral("sink"));
    const int plus = graph.addNode(types.add.createNode(), QStringLiteral("plus"));
    // connectNodes refuses a source without output, so the source id is written straight into the
    // parameter. The loader has to make that check itself for what it reads.
    static_cast<VParamDef*>(graph.param(plus, kLeft))->setConnectedNodeId(sink);
    VNodeGraphController loaded;
    QString error;
    EXPECT_FALSE(loadGraph(binary(graphToJson(graph)), types.table(), ngtest::dataTypes(), &loaded, &error));
    EXPECT_EQ(error, "Reference to node without output in node \"plus\" in param \"left\"");
}

// One graph receives all the failed loads. A node left behind by one of them would show in idCount
// and could occupy the ids 0 and 1 that the last load needs.
TEST(GraphFiles, BinaryAndTextLoadingReportTheirErrors)
{
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    QString error;
    EXPECT_FALSE(loadGraph(QByteArray("not binary json"), types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "Failed to read JSON document from binary data");
    // An array is a well-formed binary document, so this gets past the parsing and reaches the
    // check for an object.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QByteArray array = QJsonDocument(QJsonArray{1}).toBinaryData();
    QT_WARNING_POP
    EXPECT_FALSE(loadGraph(array, types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "Not a JSON object");

    EXPECT_FALSE(loadGraph(QStringLiteral("{\"a\": "), types.table(), ngtest::dataTypes(), &graph, &error));
    // Just the start of the message is compared; what follows it is not fixed by this test.
    EXPECT_TRUE(error.startsWith("Failed to read JSON document from text")) << error.toStdString();
    EXPECT_FALSE(loadGraph(QStringLiteral("[]"), types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "Not a JSON object");
    EXPECT_EQ(graph.idCount(), 0);

    // JSON text is read as text.
    const QString text = QString::fromUtf8("{\"a\": " + node(kConstant, 0) + ", \"b\": " + node(kAdd, 1, 0) + "}");
    ASSERT_TRUE(loadGraph(text, types.table(), ngtest::dataTypes(), &graph, &error)) << error.toStdString();
    EXPECT_TRUE(graph.hasConnection(0, 1, kLeft));
    ASSERT_EQ(graph.evaluate(1, nullptr).code(), 0);
    // The constant's 2 plus the fixed right value of 1.
    EXPECT_EQ(intOf(graph.result(1)), 3);
}

// Binary JSON of arrays nested depth deep, each holding its child `fanOut`
// times, written out byte by byte: "qbjs", version 1, then per level a header
// {size, length << 1, table offset}, the child, and the table of values
// (type 4 = array, offset of the child 12 << 5).
QByteArray nestedBinaryArrays(int depth, int fanOut)
{
    // The headers come first, outermost to innermost, and the tables follow in reverse, innermost
    // first. With depth 1 and fanOut 2 the data has 8 + 24 + 8 = 40 bytes: the outer header at 8,
    // the empty inner array at 20 and the table at 32.
    const int tableSize = 4 * fanOut;
    QByteArray data(8 + 12 * (depth + 1) + tableSize * depth, '\0');
    // Writes a 32-bit word with its lowest byte first, whatever the byte order of the machine.
    auto put = [&](int at, quint32 word) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char(word >> (8 * i));
    };
    data.replace(0, 4, "qbjs");
    put(4, 1);
    for (int level = 0; level < depth; ++level) {
        const int start = 8 + 12 * level;
        // A container's size covers its header, all that is nested in it and its own table. In the
        // example above level 0 has 12 + 12 + 8 = 32 bytes and runs from 8 to the end at 40.
        const quint32 size = 12 * (depth - level) + 12 + tableSize * (depth - level);
        put(start, size);
        // The lowest bit marks an object, so shifting a 0 into it makes this an array.
        put(start + 4, quint32(fanOut) << 1);
        // Offsets count from the start of the container itself: 32 - 8 = 24, which is position 32
        // in the data.
        put(start + 8, size - tableSize);
        // All entries point at the same child, right behind the 12-byte header. The data therefore
        // grows in proportion to the depth, while the number of paths through it is multiplied by
        // fanOut at each level.
        for (int i = 0; i < fanOut; ++i)
            put(start + size - tableSize + 4 * i, (12u << 5) | 4u);
    }
    // The innermost array is a header alone; its length and table offset keep the zeros the data
    // was filled with.
    put(8 + 12 * depth, 12);
    return data;
}

// The data stays modest in size, 4800020 bytes at depth 300000 and 1220 bytes for the shared
// children, so a limit on size would not do in place of a check of the structure.
TEST(GraphFiles, DeepOrSharedBinaryNestingIsRefusedNotRecursed)
{
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    QString error;
    // Shallow enough: read, and refused only for not being an object.
    EXPECT_FALSE(loadGraph(nestedBinaryArrays(100, 1), types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "Not a JSON object");
    // Deep enough to overflow a recursive reader's stack.
    EXPECT_FALSE(loadGraph(nestedBinaryArrays(300000, 1), types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "Failed to read JSON document from binary data");
    // Each level refers to its child twice: 2^60 walks for a recursive reader.
    EXPECT_FALSE(loadGraph(nestedBinaryArrays(60, 2), types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "Failed to read JSON document from binary data");
}

// Node a has the free id 3 and b the occupied id 0. The ids must all be checked before the first
// node is inserted, or a would be in the graph by the time b is refused.
TEST(GraphFiles, LoadingOverOccupiedIdsLeavesTheGraphAsItWas)
{
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    graph.addNode(types.sink.createNode(), QStringLiteral("existing"));
    const QByteArray before = describe(graph);
    QString error;
    EXPECT_FALSE(loadGraph(QString::fromUtf8("{\"a\": " + node(kConstant, 3) + ", \"b\": " + node(kConstant, 0) + "}"),
                           types.table(), ngtest::dataTypes(), &graph, &error));
    EXPECT_EQ(error, "In node \"b\" nodeId 0 is already in use");
    EXPECT_EQ(describe(graph), before);
    // idCount runs to the highest id and includes holes, so 1 shows that id 3 was not taken.
    EXPECT_EQ(graph.idCount(), 1);

    // Free ids load beside the existing nodes.
    EXPECT_TRUE(loadGraph(QString::fromUtf8("{\"a\": " + node(kConstant, 3) + "}"), types.table(), ngtest::dataTypes(),
                          &graph, &error));
    EXPECT_EQ(graph.nodeIds(), (QVector<int>{0, 3}));
}

// Names become the keys of a JSON object, where a second node of the same name would replace the
// first. The graph itself accepts both kinds of name, so they have to be caught when saving.
TEST(GraphFiles, SaveRefusesNamesTheDocumentCannotHold)
{
    ngtest::NodeTypes types;
    QByteArray data;
    QString error;
    VNodeGraphController twice;
    twice.addNode(types.sink.createNode(), QStringLiteral("same"));
    twice.addNode(types.sink.createNode(), QStringLiteral("same"));
    EXPECT_FALSE(saveGraph(twice, &data, &error));
    EXPECT_EQ(error, "Node name \"same\" is used twice");
    VNodeGraphController invalid;
    invalid.addNode(types.sink.createNode(), QStringLiteral("two words"));
    EXPECT_FALSE(saveGraph(invalid, &data, &error));
    EXPECT_EQ(error, "Invalid node name \"two words\"");
    // Both attempts were given the same data, and neither may have written to it.
    EXPECT_TRUE(data.isEmpty());
}

// Works on a plain vector in which the index is the id: the constant is 0, the Add node 1 and the
// sink 2.
TEST(GraphFiles, RebuildConnectionsRecordsSingleValueSources)
{
    ngtest::NodeTypes types;
    QVector<VNode*> nodes{types.constant.createNode(), types.add.createNode(), types.sink.createNode()};
    static_cast<VParamDef*>(nodes[1]->param(kLeft))->setConnectedNodeId(0);
    static_cast<VParamDef*>(nodes[1]->param(kRight))->setConnectedNodeId(2); // no output: skipped
    // The parameters name their sources. This call fills in the opposite direction, the list of
    // parameters fed by each output.
    rebuildConnections(nodes);
    ASSERT_EQ(nodes[0]->connectionCount(), 1);
    EXPECT_EQ(nodes[0]->output()->connection(0), VConnection(1, kLeft, 0));
    qDeleteAll(nodes);
}

// A valid document is damaged 1500 times in each form. A load must either fail with an error and
// an empty graph or give a graph whose nodes can be evaluated; the status of that evaluation does
// not matter.
TEST(GraphFiles, RandomlyDamagedDocumentsNeverCrash)
{
    ngtest::NodeTypes types;
    // The ids 0, 1 and 4 leave a hole, so documents with unused ids are damaged too.
    const QByteArray text =
        "{\"a\": " + node(kConstant, 0) + ", \"b\": " + node(kAdd, 1, 0) + ", \"c\": " + node(kAdd, 4, 1) + "}";
    const QByteArray bytes = binary(ngtest::jsonObject(text));
    // The fixed seed gives the same random numbers on each run, so a failure can be repeated.
    std::mt19937 random(24);
    int loadedText = 0;
    int loadedBinary = 0;
    for (int round = 0; round < 1500; ++round) {
        for (bool isText : {true, false}) {
            QByteArray damaged = isText ? text : bytes;
            std::uniform_int_distribution<int> position(0, damaged.size() - 1);
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const int at = position(random);
                switch (random() % 3) {
                case 0:
                    damaged[at] = char(random() % 256);
                    break;
                case 1:
                    damaged.remove(at, 1 + int(random() % 8));
                    break;
                default:
                    // Text gets a number far below the range of an int. Binary data gets four
                    // bytes that read as 0x7fffffff, the largest signed 32-bit value, when they
                    // land on a size or an offset.
                    damaged.insert(at, isText ? "-9e9" : "\xff\xff\xff\x7f");
                    break;
                }
            }
            VNodeGraphController graph;
            QString error;
            const bool ok =
                isText ? loadGraph(QString::fromUtf8(damaged), types.table(), ngtest::dataTypes(), &graph, &error)
                       : loadGraph(damaged, types.table(), ngtest::dataTypes(), &graph, &error);
            if (!ok) {
                EXPECT_FALSE(error.isEmpty());
                EXPECT_EQ(graph.idCount(), 0);
                continue;
            }
            (isText ? loadedText : loadedBinary)++;
            // Whatever loaded is a sound graph: every node evaluates.
            for (int id : graph.nodeIds())
                graph.evaluate(id, nullptr);
        }
    }
    // The damage left some documents readable, so both paths were exercised.
    EXPECT_GT(loadedText, 0);
    EXPECT_GT(loadedBinary, 0);
}

// A binary document of "qbjs", version 1 and a root header {size, flags, table
// offset} whose size the test chooses, padded or cut to `length` bytes.
QByteArray binaryWithRootSize(quint32 rootSize, int length)
{
    // The magic and version take 8 bytes and the root header 12, so 20 bytes are needed for the
    // writes below to fit. A shorter length is applied at the end.
    QByteArray data(std::max(length, 20), '\0');
    auto put = [&](int at, quint32 word) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char(word >> (8 * i));
    };
    data.replace(0, 4, "qbjs");
    put(4, 1);
    put(8, rootSize);
    put(12, 1); // an object without members
    // The table of an empty object starts where its 12-byte header ends.
    put(16, 12);
    data.truncate(length);
    return data;
}

// Magic and version are right in all cases, which leaves the size as the reason for refusal. The
// root starts at byte 8, so a size of 13 needs 21 bytes where 20 exist, and a size of 12 needs 20
// where 19 exist.
TEST(GraphFiles, BinaryRootThatDoesNotFitTheDataIsRefused)
{
    const struct
    {
        quint32 rootSize;
        int length;
    } cases[] = {
        {0xfffffffcu, 20},           // 8 + size wraps around to 4 in 32 bits
        {0xfffffff8u, 20},           // wraps around to 0
        {0x80000000u, 20}, {13, 20}, // one byte more than the data holds
        {4, 20},                     // smaller than a container header
        {0, 20},           {12, 19}, // the data ends inside the root header
    };
    ngtest::NodeTypes types;
    for (const auto& c : cases) {
        VNodeGraphController graph;
        QString error;
        EXPECT_FALSE(
            loadGraph(binaryWithRootSize(c.rootSize, c.length), types.table(), ngtest::dataTypes(), &graph, &error))
            << c.rootSize << " in " << c.length << " bytes";
        EXPECT_EQ(error, "Failed to read JSON document from binary data");
        EXPECT_EQ(graph.idCount(), 0);
    }
    // The same header with a size that fits is an empty graph.
    VNodeGraphController graph;
    QString error;
    EXPECT_TRUE(loadGraph(binaryWithRootSize(12, 20), types.table(), ngtest::dataTypes(), &graph, &error))
        << error.toStdString();
}

// The saved bytes are compared with a document built by hand, which fixes the written form itself
// and not merely that the loader accepts what the writer produced.
TEST(GraphFiles, EmptyGraphIsWrittenAsADocumentThatLoadsBack)
{
    ngtest::NodeTypes types;
    const QByteArray emptyObject = binaryWithRootSize(12, 20);
    VNodeGraphController empty;
    QByteArray data;
    QString error;
    ASSERT_TRUE(saveGraph(empty, &data, &error)) << error.toStdString();
    EXPECT_EQ(data.toHex(), emptyObject.toHex());

    // Loaded back, and saved again the same, as the graph read from it.
    VNodeGraphController loaded;
    ASSERT_TRUE(loadGraph(data, types.table(), ngtest::dataTypes(), &loaded, &error)) << error.toStdString();
    EXPECT_TRUE(loaded.nodeIds().isEmpty());
    QByteArray again;
    ASSERT_TRUE(saveGraph(loaded, &again, &error));
    EXPECT_EQ(again, data);

    // The JSON text of an empty graph loads as well.
    const QString text = QString::fromUtf8(QJsonDocument(graphToJson(empty)).toJson());
    // An empty document takes no ids, so the graph that was loaded before can be used again
    // without a clash.
    EXPECT_TRUE(loadGraph(text, types.table(), ngtest::dataTypes(), &loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded.idCount(), 0);
}

// A sum at id sumId over `inputs` constants (ids 0 .. inputs - 1, constant i
// holding i), and a chain of Add nodes whose sources have the larger ids:
// each connection of the chain is made below nodes already connected.
QByteArray wideAndReversedGraph(int inputs, int sumId, int chain)
{
    // With inputs 2, sumId 9 and chain 2 there are constants 0 and 1, Add nodes 2 and 3 and the
    // sum 9, where 2 is fed by 3 and 3 by 9. sumId has to lie above inputs + chain - 1, or two
    // nodes would get the same id.
    QByteArray text = "{";
    QByteArray ids;
    for (int i = 0; i < inputs; ++i) {
        // The replaced text matches just the inner "value", since the outer one is followed by a
        // brace. The comma at the end is valid because the sum is always written next.
        text += "\"c" + QByteArray::number(i)
                + "\": " + node(kConstant, i).replace("\"value\": 2", "\"value\": " + QByteArray::number(i)) + ", ";
        ids += (i ? "," : "") + QByteArray::number(i);
    }
    text += "\"s\": {\"nodeType\": \"Sum\", \"x\": 0, \"y\": 0, \"isAlwaysVisible\": true, \"hasColor\": false,"
            " \"color\": {\"r\": 0, \"g\": 0, \"b\": 0, \"a\": 0}, \"nodeId\": "
            + QByteArray::number(sumId) + ", \"params\": {\"inputs\": {\"connectedNodeIds\": [" + ids + "]}}}";
    // chain: node (base + k) adds 1 to node (base + k + 1); the last adds 1 to the sum.
    const int base = inputs;
    for (int k = 0; k < chain; ++k) {
        // With 1000 inputs and a chain of 50, node 1000 takes its value from 1001 and so on up to
        // 1049, which takes it from the sum.
        const int source = k + 1 < chain ? base + k + 1 : sumId;
        text += ", \"a" + QByteArray::number(k) + "\": " + node(kAdd, base + k, source);
    }
    return text + "}";
}

TEST(GraphFiles, ManyInputsBesideALargeIdLoadWithEveryConnectionInPlace)
{
    // Loading once took time in proportion to the largest id for every
    // connection (minutes for this document); now it is linear in it.
    constexpr int inputs = 1000;
    // The largest id a graph accepts: the range of ids is as wide as it can be, while 1000 + 1 +
    // 50 = 1051 nodes exist.
    constexpr int sumId = VNodeGraphController::maxNodeId;
    constexpr int chain = 50;
    ngtest::NodeTypes types;
    VNodeGraphController graph;
    QString error;
    ASSERT_TRUE(loadGraph(QString::fromUtf8(wideAndReversedGraph(inputs, sumId, chain)), types.table(),
                          ngtest::dataTypes(), &graph, &error))
        << error.toStdString();
    auto* tuple = static_cast<VParamTuple*>(graph.param(sumId, kInputs));
    ASSERT_EQ(tuple->count(), inputs);
    for (int i = 0; i < inputs; ++i) {
        // Both directions are checked, the source named by the tuple and the position recorded at
        // the source.
        ASSERT_EQ(tuple->connectedNodeId(i), i);
        ASSERT_EQ(graph.connections(i), (QVector<VConnection>{VConnection(sumId, kInputs, i)}));
    }
    // 0 + 1 + ... + 999, then one added per link of the chain.
    ASSERT_EQ(graph.evaluate(inputs, nullptr).code(), 0);
    // 499500 + 50 = 499550. The node whose id equals inputs is the far end of the chain, so its
    // value has passed through all the links.
    EXPECT_EQ(intOf(graph.result(inputs)), inputs * (inputs - 1) / 2 + chain);
}
