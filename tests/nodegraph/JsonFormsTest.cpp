/*
 * Tests of the JSON forms of colours and vectors, the check of a member's presence and type, the
 * two rules for names and the parsing of parameter paths. No graph is needed: the inputs are short
 * JSON texts or strings, often in tables that pair an input with its outcome. The conversions from
 * JSON return false on failure and then leave their output as it was, so several tests reuse one
 * variable to show that it keeps its former value.
 */
#include "nodegraph/JsonForms.h"
#include "JsonText.h"
#include "nodegraph/Identifiers.h"
#include "nodegraph/VParamPath.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Velm;

TEST(JsonMember, ChecksPresenceAndTypeWithFixedTexts)
{
    const QJsonObject o = ngtest::jsonObject(R"({"a": 1})");
    struct Case
    {
        const char* name;
        QJsonValue::Type type;
        const char* error;
    };
    const Case cases[] = {
        {"a", QJsonValue::Double, ""},
        {"b", QJsonValue::Double, "\"b\" is not specified"},
        {"a", QJsonValue::String, "\"a\" is not a JSON String"},
        {"a", QJsonValue::Bool, "\"a\" is not a JSON Bool"},
        {"a", QJsonValue::Object, "\"a\" is not a JSON Object"},
    };
    for (const Case& c : cases) {
        // The marker shows that a successful check does not touch the error, not even to clear it.
        QString error = QStringLiteral("untouched");
        const bool ok = checkJsonMember(o, QString::fromLatin1(c.name), c.type, &error);
        // An empty expected text stands for a check that should succeed.
        EXPECT_EQ(ok, *c.error == 0) << c.error;
        EXPECT_EQ(error, ok ? QStringLiteral("untouched") : QString::fromLatin1(c.error));
    }
    EXPECT_EQ(jsonTypeName(QJsonValue::Null), "Null");
    EXPECT_EQ(jsonTypeName(QJsonValue::Array), "Array");
}

TEST(JsonColor, RoundTripsAndTruncates)
{
    const QColor orange(255, 128, 0, 64);
    QColor read;
    QString error;
    ASSERT_TRUE(colorFromJson(colorToJson(orange), &read, &error));
    EXPECT_EQ(read, orange);
    // Alpha is written for an opaque colour as well, because reading requires all four members.
    EXPECT_EQ(colorToJson(QColor(Qt::black)), ngtest::jsonObject(R"({"r": 0, "g": 0, "b": 0, "a": 255})"));

    // A fraction is cut off, not rounded: 10.9 gives 10.
    ASSERT_TRUE(colorFromJson(ngtest::jsonObject(R"({"r": 10.9, "g": 0, "b": 0, "a": 255})"), &read, &error));
    EXPECT_EQ(read.red(), 10);
    // Beyond a channel's range (even beyond an int's) is held at its limit.
    ASSERT_TRUE(colorFromJson(ngtest::jsonObject(R"({"r": 1e300, "g": -5, "b": 0, "a": 255})"), &read, &error));
    EXPECT_EQ(read.red(), 255);
    EXPECT_EQ(read.green(), 0);
}

TEST(JsonColor, FailureLeavesTheColourUnchanged)
{
    QColor color(1, 2, 3);
    QString error;
    // Red, green and blue are valid and alpha is missing, so a reader that stored each channel as
    // it went would already have changed the colour.
    EXPECT_FALSE(colorFromJson(ngtest::jsonObject(R"({"r": 10, "g": 0, "b": 0})"), &color, &error));
    EXPECT_EQ(error, "\"a\" is not specified");
    EXPECT_FALSE(colorFromJson(ngtest::jsonObject(R"({"r": 10, "g": "0", "b": 0, "a": 1})"), &color, &error));
    // Qt calls this type Double; the message uses the JSON term.
    EXPECT_EQ(error, "\"g\" is not a JSON Number");
    EXPECT_FALSE(colorFromJson(QJsonValue(QStringLiteral("red")), &color, &error));
    EXPECT_EQ(error, "not a JSON object");
    EXPECT_EQ(color, QColor(1, 2, 3));
}

TEST(JsonVector, RoundTripsAndRefusesMissingComponents)
{
    // Starts with other values, so the comparison cannot pass unless the vector was written.
    QVector3D v(9, 9, 9);
    // 1.5, -2 and 3 are exact in float and in double, so the result can be compared for equality.
    ASSERT_TRUE(vectorFromJson(vectorToJson(QVector3D(1.5f, -2, 3)), &v));
    EXPECT_EQ(v, QVector3D(1.5f, -2, 3));
    EXPECT_FALSE(vectorFromJson(ngtest::jsonObject(R"({"x": 1, "y": 2})"), &v));
    EXPECT_FALSE(vectorFromJson(ngtest::jsonObject(R"({"x": 1, "y": 2, "z": "3"})"), &v));
    EXPECT_EQ(v, QVector3D(1.5f, -2, 3));
}

TEST(Names, NodeNamesArePlainAsciiIdentifiers)
{
    const struct
    {
        QString text;
        bool valid;
    } cases[] = {
        {QStringLiteral("_a1"), true},           {QStringLiteral("Blur"), true},
        {QStringLiteral("1x"), false},           {QString(), false},
        {QStringLiteral("a-b"), false},          {QStringLiteral("a.b"), false},
        {QString::fromUtf8("caf\u00e9"), false}, {QString::fromUtf8("\u0438\u043c\u044f"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidIdentifier(c.text), c.valid) << c.text.toStdString();
}

// The Cyrillic word that is refused as a node name is accepted here. A digit of any script may
// follow a letter but may not come first.
TEST(Names, PathPartsAcceptLettersOfAnyScript)
{
    const struct
    {
        QString text;
        bool valid;
    } cases[] = {
        {QString::fromUtf8("\u0438\u043c\u044f"), true},
        {QStringLiteral("a1"), true},
        {QString::fromUtf8("x\u0663"), true}, // Arabic-Indic digit after a letter
        {QStringLiteral("1a"), false},
        {QString::fromUtf8("\u0663x"), false},
        {QString(), false},
        {QStringLiteral("a b"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidNamePart(c.text), c.valid) << c.text.toStdString();
}

TEST(ParamPath, SplitsNameAndAttributes)
{
    const VParamPath path("mesh.bounds.min");
    ASSERT_FALSE(path.isNull());
    EXPECT_EQ(path.name(), "mesh");
    EXPECT_EQ(path.pathCount(), 2);
    EXPECT_EQ(path.pathAt(1), "min");
    EXPECT_EQ(path.toString(), "mesh.bounds.min");
    // The argument is the number of attributes to keep after the name: 1 keeps bounds, 0 keeps
    // none, and 7 is held to the two that exist.
    EXPECT_EQ(path.toString(1), "mesh.bounds");
    EXPECT_EQ(path.toString(0), "mesh");
    EXPECT_EQ(path.toString(7), "mesh.bounds.min");

    // One empty or invalid part makes the whole path null; the valid parts are not kept.
    for (const char* bad : {"a..b", ".a", "a.", "", "a.1b"})
        EXPECT_TRUE(VParamPath(bad).isNull()) << bad;
    EXPECT_TRUE(VParamPath(QStringLiteral("a"), {QStringLiteral("ok"), QString()}).isNull());
    EXPECT_FALSE(VParamPath(QStringLiteral("a"), {}).hasPath());
}
