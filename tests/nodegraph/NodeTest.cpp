/*
 * Checks single nodes without a graph: their starting state, a failed evaluation, their JSON form
 * and their named values, and also a type's documentation address and an output's connection list.
 * Each test that needs a node declares a local NodeTypes before it, so the types are destroyed
 * after the nodes that point at them. The JSON failure cases compare whole messages, so rewording
 * one in the library breaks them.
 */
#include "JsonText.h"
#include "NodeGraphFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Velm;
using ngtest::intOf;
using ngtest::makeInt;

TEST(Node, StartsDirtyVisibleAtOriginWithoutColour)
{
    ngtest::NodeTypes types;
    ngtest::SinkNode node(&types.sink);
    EXPECT_TRUE(node.dirty());
    EXPECT_FALSE(node.selected());
    EXPECT_TRUE(node.isAlwaysVisible());
    EXPECT_EQ(node.position(), QPointF(0, 0));
    EXPECT_EQ(node.status().code(), 0);
    EXPECT_EQ(node.evalCount(), 0);
    EXPECT_FALSE(node.hasOutput());
    EXPECT_TRUE(node.result().isNull());
    EXPECT_FALSE(node.hasColor());
    // A new node reports a colour with alpha 0, while a cleared one further down reports an
    // invalid colour. hasColor() is false in both states, so it is the reliable question to ask.
    EXPECT_EQ(node.color().alpha(), 0);
    EXPECT_TRUE(node.bounds().isEmpty());

    node.setColor(Qt::red);
    EXPECT_TRUE(node.hasColor());
    node.clearColor();
    EXPECT_FALSE(node.hasColor());
    EXPECT_FALSE(node.color().isValid());
}

TEST(Node, FailedComputeIsKeptAndCounted)
{
    ngtest::NodeTypes types;
    ngtest::FailNode node(&types.fail);
    // The two null pointers do no harm here because FailNode does not read its context.
    const VEvalStatus status = node.evaluate(VEvalContext(node.params(), nullptr, nullptr), nullptr);
    EXPECT_EQ(status.code(), 7);
    EXPECT_EQ(node.status().message(), "broken");
    // A failed run still clears the dirty mark and counts as an evaluation, so failure alone does
    // not leave the node waiting to be computed again.
    EXPECT_FALSE(node.dirty());
    EXPECT_EQ(node.evalCount(), 1);
}

TEST(Node, JsonRoundTripRestoresEditorStateAndValues)
{
    ngtest::NodeTypes types;
    ngtest::AddNode written(&types.add);
    // Position, visibility and colour are all set away from their starting values, so a member
    // lost in writing or reading shows up as a difference.
    written.setPosition(QPointF(12.5, -3));
    written.setAlwaysVisible(false);
    written.setColor(QColor(1, 2, 3, 4));
    // param() has to be cast to reach setValue; this is valid because AddNode creates "right" as a
    // VParamDef.
    static_cast<VParamDef*>(written.param(QStringLiteral("right")))->setValue(makeInt(6));

    const QJsonObject json = written.toJson();
    EXPECT_EQ(json.value("nodeType").toString(), "Add");
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the whole list
    // also catches a member that was added.
    EXPECT_EQ(json.keys(), (QStringList{"color", "hasColor", "isAlwaysVisible", "nodeType", "params", "x", "y"}));

    QJsonObject other = json;
    // The type name in the JSON is not used when reading: the node still writes "Add" afterwards,
    // which is why the last comparison is with json and not with other.
    other.insert("nodeType", "Ignored");
    ngtest::AddNode read(&types.add);
    QString error;
    ASSERT_TRUE(read.fromJson(other, ngtest::dataTypes(), &error)) << error.toStdString();
    EXPECT_EQ(read.position(), QPointF(12.5, -3));
    EXPECT_FALSE(read.isAlwaysVisible());
    EXPECT_TRUE(read.hasColor());
    EXPECT_EQ(read.color(), QColor(1, 2, 3, 4));
    EXPECT_EQ(intOf(static_cast<VParamDef*>(read.param(QStringLiteral("right")))->value()), 6);
    EXPECT_EQ(read.toJson(), json);
}

TEST(Node, ReadFailuresInMemberOrder)
{
    const char* base = R"({"x": 1, "y": 2, "isAlwaysVisible": true, "hasColor": false,
                           "color": {"r": 0, "g": 0, "b": 0, "a": 0}, "params": {}})";
    // A null remove or replaceKey skips that edit, so a case can drop a member, replace one or do
    // both. replaceJson is parsed as JSON, so the quoted "1" gives a string where a number is
    // needed.
    const struct
    {
        const char* remove;
        const char* replaceKey;
        const char* replaceJson;
        const char* error;
    } cases[] = {
        {"isAlwaysVisible", nullptr, nullptr, "\"isAlwaysVisible\" is not specified"},
        {nullptr, "x", R"("1")", "\"x\" is not a JSON Number"},
        // No params: refused before the colour is looked at.
        {"params", "color", R"(5)", "\"params\" is not specified"},
        {nullptr, "params", R"([])", "\"params\" is not a JSON Object"},
        {nullptr, "color", R"({"r": 0, "g": 0, "b": 0})", "failed to read \"color\". \"a\" is not specified"},
        {nullptr, "params", R"({"nothere": {}})", "undefined parameter \"nothere\""},
    };
    ngtest::NodeTypes types;
    for (const auto& c : cases) {
        // Parsed anew for each case, so the edits of one case do not reach the next.
        QJsonObject json = ngtest::jsonObject(base);
        if (c.remove)
            json.remove(c.remove);
        if (c.replaceKey)
            json.insert(c.replaceKey, ngtest::jsonValue(c.replaceJson));
        ngtest::AddNode node(&types.add);
        QString error;
        EXPECT_FALSE(node.fromJson(json, ngtest::dataTypes(), &error)) << c.error;
        EXPECT_EQ(error, QString::fromLatin1(c.error));
    }
}

TEST(NodeType, DocumentationAddressNamesTheType)
{
    ngtest::NodeTypes types;
    const QString url = types.sum.documentationUrl();
    // Finding the name twice and no %1 left over shows that both places in the pattern were
    // filled.
    EXPECT_EQ(url.count(QStringLiteral("Sum")), 2);
    EXPECT_FALSE(url.contains(QStringLiteral("%1")));
}

TEST(NodeOutput, RemoveOneOfAnAbsentConnectionChangesNothing)
{
    VNodeOutput output(ngtest::intType());
    output.append(VConnection(1, QStringLiteral("a"), 0));
    // Equal connections are stored twice, not merged.
    output.append(VConnection(1, QStringLiteral("a"), 0));
    // Differs from the stored pair only in the last argument, which is enough to make it another
    // connection.
    output.removeOne(VConnection(1, QStringLiteral("a"), 1));
    EXPECT_EQ(output.count(), 2);
    // Takes away one of the two equal entries, so the count goes from 2 to 1 and not to 0.
    output.removeOne(VConnection(1, QStringLiteral("a"), 0));
    EXPECT_EQ(output.count(), 1);
    EXPECT_EQ(output.typeName(), "Int");
}

TEST(NamedValues, AbsentNamesReadNullAndIgnoreWrites)
{
    ngtest::NodeTypes types;
    ngtest::SinkNode node(&types.sink);
    // Adding a name with only a type leaves it null; adding it with a value, as on the next line,
    // sets it at once.
    node.addNamedValue(QStringLiteral("area"), ngtest::intType());
    node.addNamedValue(QStringLiteral("count"), makeInt(2));
    EXPECT_TRUE(node.namedValueIsNull(QStringLiteral("area")));
    EXPECT_EQ(intOf(node.namedValue(QStringLiteral("count"))), 2);
    // Writing to an unknown name must not create it, so the name is still missing from
    // namedValues() afterwards.
    node.setNamedValue(QStringLiteral("absent"), makeInt(1));
    EXPECT_TRUE(node.namedValue(QStringLiteral("absent")).isNull());
    EXPECT_FALSE(node.namedValues().contains(QStringLiteral("absent")));
    node.clearNamedValues();
    EXPECT_TRUE(node.namedValueIsNull(QStringLiteral("count")));
}
