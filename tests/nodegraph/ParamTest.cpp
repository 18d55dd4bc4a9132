/*
 * Checks parameters and the dictionary that holds them, mainly through JSON: what is written, what
 * is accepted and what state is left after a refusal. Error messages are put together from the
 * outside in, with the dictionary naming the parameter, an array naming the element and the
 * innermost check giving the reason. A failed read is not always without effect: a malformed value
 * leaves the old one, an out-of-range value is stored, and dictionary members read before the
 * failure stay changed.
 */
#include "JsonText.h"
#include "NodeGraphFixtures.h"

#include "nodegraph/VParamArray.h"
#include "nodegraph/VParamDefRange.h"
#include "nodegraph/VParamDict.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Velm;
using ngtest::intOf;
using ngtest::intType;
using ngtest::makeInt;

TEST(Param, KindsFollowTheConstructionChain)
{
    VParamDefRange range(makeInt(1), makeInt(0), makeInt(2));
    // The list runs from the base to the most specific kind. kind() gives its last entry, and
    // isKindOf() also accepts an earlier one, so a range passes as kind 1.
    EXPECT_EQ(range.kinds(), (QVector<int>{0, 1, 2}));
    EXPECT_EQ(range.kind(), 2);
    EXPECT_TRUE(range.isKindOf(1));
    EXPECT_TRUE(range.isSingleValue());

    VParamTuple tuple(intType());
    // The list has no 1, so a tuple is not a VParamDef and must not be cast to one. The same holds
    // for the array below.
    EXPECT_EQ(tuple.kinds(), (QVector<int>{0, 4}));
    EXPECT_FALSE(tuple.isSingleValue());
    VParamArray array;
    EXPECT_EQ(array.kinds(), (QVector<int>{0, 3}));
}

TEST(ParamDef, WritesOnlyWhatItHolds)
{
    // Built from a type alone, it has neither value nor connection, and both members are left out
    // instead of being written as null.
    VParamDef bare(intType());
    EXPECT_EQ(bare.toJson(), QJsonValue(ngtest::jsonObject(R"({"dataType": "Int"})")));

    VParamDef full(makeInt(5));
    // Connecting does not drop the value; the two are held and written side by side.
    full.setConnectedNodeId(3);
    EXPECT_EQ(full.toJson(),
              QJsonValue(ngtest::jsonObject(R"({"connectedNodeId": 3, "dataType": "Int", "value": 5})")));
}

TEST(ParamDef, ReadsConnectionAndValue)
{
    VParamDef p(makeInt(1));
    QString error;
    // A successful read replaces the whole state: the JSON has no value, so the 1 from the
    // constructor is gone.
    ASSERT_TRUE(p.fromJson(ngtest::jsonObject(R"({"connectedNodeId": 3})"), ngtest::dataTypes(), &error));
    EXPECT_EQ(p.connectedNodeId(), 3);
    EXPECT_FALSE(p.hasValue());

    // Now the connection is missing and is dropped in turn. The "dataType" member is not checked,
    // so the parameter keeps the type it was built with.
    ASSERT_TRUE(p.fromJson(ngtest::jsonObject(R"({"value": 8, "dataType": "ignored"})"), ngtest::dataTypes(), &error));
    EXPECT_FALSE(p.isConnected());
    EXPECT_TRUE(p.hasValue());
    EXPECT_EQ(intOf(p.value()), 8);
}

TEST(ParamDef, RefusesMalformedMembers)
{
    // 1e12 is a whole number but lies beyond the int limit of 2147483647, so it gets the same
    // message as the fraction 0.5.
    const struct
    {
        QJsonValue json;
        const char* error;
    } cases[] = {
        {QJsonValue(3), "Not an object"},
        {ngtest::jsonObject(R"({"value": null})"), "null value"},
        {ngtest::jsonObject(R"({"value": "text"})"), "invalid value"},
        {ngtest::jsonObject(R"({"connectedNodeId": "3"})"), "\"connectedNodeId\" is not a JSON Number"},
        // A fraction must not become a link to node 0.
        {ngtest::jsonObject(R"({"connectedNodeId": 0.5})"), "\"connectedNodeId\" is not an integer"},
        {ngtest::jsonObject(R"({"connectedNodeId": 1e12})"), "\"connectedNodeId\" is not an integer"},
    };
    for (const auto& c : cases) {
        VParamDef p(makeInt(1));
        // Kept to show that a refused read leaves the old value, although a successful read
        // without a value would clear it.
        const VDataRef before = p.value();
        QString error;
        EXPECT_FALSE(p.fromJson(c.json, ngtest::dataTypes(), &error)) << c.error;
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_EQ(p.value(), before) << c.error;
    }
    // Here the parameter has to keep a value at all: a refused null must not count as a request to
    // clear it.
    VParamDef p(makeInt(1));
    QString error;
    p.fromJson(ngtest::jsonObject(R"({"value": null})"), ngtest::dataTypes(), &error);
    EXPECT_TRUE(p.hasValue());
}

TEST(ParamDefRange, ValueReadOutsideTheBoundsFailsButIsKept)
{
    VParamDefRange p(makeInt(5), makeInt(0), makeInt(10));
    QString error;
    // The upper bound itself is allowed: 10 passes in the range 0 to 10.
    EXPECT_TRUE(p.fromJson(ngtest::jsonObject(R"({"value": 10})"), ngtest::dataTypes(), &error));
    // The value is stored first and tested afterwards, so after this failure the parameter holds
    // 11 and not the former 10. A caller that needs the old value has to save it.
    EXPECT_FALSE(p.fromJson(ngtest::jsonObject(R"({"value": 11})"), ngtest::dataTypes(), &error));
    EXPECT_EQ(error, "value is out of range");
    EXPECT_EQ(intOf(p.value()), 11);
    EXPECT_FALSE(p.fromJson(ngtest::jsonObject(R"({"value": -1})"), ngtest::dataTypes(), &error));

    // setValue does not test the range.
    p.setValue(makeInt(50));
    EXPECT_EQ(intOf(p.value()), 50);

    // A kind without an order is always in range.
    VParamDefRange text(ngtest::makeText("m"), ngtest::makeText("x"), ngtest::makeText("y"));
    // By its letters "a" comes before the lower bound "x", but comparing any two texts gives
    // equal, so neither bound is crossed.
    EXPECT_TRUE(text.fromJson(ngtest::jsonObject(R"({"value": "a"})"), ngtest::dataTypes(), &error));
}

TEST(ParamDict, EveryKindRoundTripsThroughJson)
{
    // Used for both the written and the read dictionary, because the JSON carries only the state
    // of the parameters. The reader must already have the same names, kinds and array length.
    auto build = [](VParamDict& dict) {
        dict.add(QStringLiteral("single"), new VParamDef(intType()), false);
        dict.add(QStringLiteral("range"), QStringLiteral("Range"),
                 new VParamDefRange(makeInt(1), makeInt(0), makeInt(9)), true);
        dict.add(QStringLiteral("tuple"), new VParamTuple(intType()), false);
        auto* array = new VParamArray;
        array->append(new VParamDef(intType()));
        array->append(new VParamDef(intType()));
        dict.add(QStringLiteral("array"), array, false);
    };
    VParamDict written;
    build(written);
    static_cast<VParamDef*>(written.param("single"))->setValue(makeInt(4));
    static_cast<VParamDef*>(written.param("single"))->setConnectedNodeId(2);
    // Has to lie within 0 to 9, or reading it back would fail.
    static_cast<VParamDef*>(written.param("range"))->setValue(makeInt(7));
    static_cast<VParamTuple*>(written.param("tuple"))->append(5);
    static_cast<VParamTuple*>(written.param("tuple"))->append(6);
    auto* writtenArray = static_cast<VParamArray*>(written.param("array"));
    // Only the second element gets a value, so the read can show that the first stays empty and
    // that the positions are not mixed up.
    static_cast<VParamDef*>(writtenArray->at(1))->setValue(makeInt(8));

    VParamDict read;
    build(read);
    QString error;
    ASSERT_TRUE(read.fromJson(written.toJson(), ngtest::dataTypes(), &error)) << error.toStdString();
    auto* single = static_cast<VParamDef*>(read.param("single"));
    EXPECT_EQ(intOf(single->value()), 4);
    EXPECT_EQ(single->connectedNodeId(), 2);
    EXPECT_EQ(intOf(static_cast<VParamDef*>(read.param("range"))->value()), 7);
    EXPECT_EQ(static_cast<VParamTuple*>(read.param("tuple"))->connectedNodeIds(), (QVector<int>{5, 6}));
    auto* readArray = static_cast<VParamArray*>(read.param("array"));
    EXPECT_FALSE(static_cast<VParamDef*>(readArray->at(0))->hasValue());
    EXPECT_EQ(intOf(static_cast<VParamDef*>(readArray->at(1))->value()), 8);
    EXPECT_EQ(read.toJson(), written.toJson());
    EXPECT_EQ(read.label(QStringLiteral("range")), "Range");
    // Added without a label, so its name serves as one.
    EXPECT_EQ(read.label(QStringLiteral("single")), "single");
    // Index 1 is "range", the only parameter added with true.
    EXPECT_TRUE(read.flag(1));
    EXPECT_EQ(read.kind(QStringLiteral("tuple")), 4);
    // An unknown name gives -1, which cannot be mistaken for a kind, as those start at 0.
    EXPECT_EQ(read.kind(QStringLiteral("none")), -1);
}

TEST(ParamDict, ReadFailuresNameTheMember)
{
    // The messages nest: for the last case the dictionary adds the name "a", the array adds
    // element 0 and the value check adds the reason. An array must match in length, so two
    // elements for one are refused before their contents matter.
    const struct
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"other": {}})", "undefined parameter \"other\""},
        {R"({"p": {"value": null}})", "in parameter \"p\": null value"},
        {R"({"t": {"connectedNodeIds": 3}})", "in parameter \"t\": \"connectedNodeIds\" is not a JSON Array"},
        {R"({"t": {"connectedNodeIds": [1, -2]}})", "in parameter \"t\": invalid connectedNodeIds"},
        {R"({"t": 4})", "in parameter \"t\": Not an object"},
        {R"({"a": [{}, {}]})", "in parameter \"a\": expected 1 elements"},
        {R"({"a": [{"value": "x"}]})", "in parameter \"a\": in element 0: invalid value"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since a failed read may already have changed some members.
        VParamDict dict;
        dict.add(QStringLiteral("p"), new VParamDef(intType()), false);
        dict.add(QStringLiteral("t"), new VParamTuple(intType()), false);
        auto* array = new VParamArray;
        array->append(new VParamDef(intType()));
        dict.add(QStringLiteral("a"), array, false);
        QString error;
        EXPECT_FALSE(dict.fromJson(ngtest::jsonObject(c.json), ngtest::dataTypes(), &error)) << c.json;
        EXPECT_EQ(error, QString::fromLatin1(c.error));
    }
}

TEST(ParamDict, MembersBeforeAFailureKeepTheirNewState)
{
    VParamDict dict;
    dict.add(QStringLiteral("a"), new VParamDef(makeInt(0)), false);
    dict.add(QStringLiteral("b"), new VParamDef(makeInt(0)), false);
    dict.add(QStringLiteral("c"), new VParamDef(makeInt(0)), false);
    QString error;
    // Members are read in key order: a, then b fails, c untouched.
    EXPECT_FALSE(dict.fromJson(ngtest::jsonObject(R"({"a": {"value": 1}, "b": {"value": "x"}, "c": {"value": 3}})"),
                               ngtest::dataTypes(), &error));
    // There is no rollback: the 1 read for a stays although the call as a whole failed.
    EXPECT_EQ(intOf(static_cast<VParamDef*>(dict.param("a"))->value()), 1);
    // QJsonObject sorts its keys, so c would still be untouched if the JSON text listed it first.
    EXPECT_EQ(intOf(static_cast<VParamDef*>(dict.param("c"))->value()), 0);
}
