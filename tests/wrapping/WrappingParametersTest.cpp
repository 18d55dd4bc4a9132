/*
 * Checks the wrapping parameters as a plain value: their defaults, constructor order, JSON form
 * and equality. The JSON tests share one list of field names and use it to reach each field in
 * turn. Writing and reading are checked apart and then as a round trip, which relies on floats
 * passing through JSON's doubles without loss. Reading through the constructor is lenient, giving
 * zero for what it cannot use.
 */
#include "wrapping/WrappingParameters.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Wrapping::WrappingParameters;

namespace {

// The loops below cover only the names listed here, so a new field has to be added or they pass
// without testing it. The equality test also relies on the integer fields being exactly those
// whose names start with 'n'.
const QStringList kFieldNames = {"nNodesToUse",
                                 "nICPIterations",
                                 "samplingMaxMultiplier",
                                 "samplingMinMultiplier",
                                 "nSubdivisions",
                                 "globalSmoothWeightMin",
                                 "globalSmoothWeightMax",
                                 "globalPoint2PointFittingWeight",
                                 "globalPoint2PlaneFittingWeight",
                                 "globalControlPointsWeightFinal",
                                 "globalControlPointsWeightInitial",
                                 "nUsualLevMarIters",
                                 "nEndLevMarIters",
                                 "minCosBetweenNormals",
                                 "maxDp",
                                 "minDp"};

} // namespace

TEST(WrappingParametersTest, DefaultsAreTheDocumentedValues)
{
    const WrappingParameters p;
    EXPECT_EQ(p.nNodesToUse, 8);
    EXPECT_EQ(p.nICPIterations, 5);
    EXPECT_EQ(p.samplingMaxMultiplier, 5.0f);
    EXPECT_EQ(p.samplingMinMultiplier, 0.2f);
    EXPECT_EQ(p.nSubdivisions, 3);
    EXPECT_EQ(p.globalSmoothWeightMin, 0.05f);
    EXPECT_EQ(p.globalSmoothWeightMax, 1.0f);
    EXPECT_EQ(p.globalPoint2PointFittingWeight, 0.1f);
    EXPECT_EQ(p.globalPoint2PlaneFittingWeight, 1.0f);
    EXPECT_EQ(p.globalControlPointsWeightFinal, 10.0f);
    EXPECT_EQ(p.globalControlPointsWeightInitial, 10.0f);
    EXPECT_EQ(p.nUsualLevMarIters, 20);
    EXPECT_EQ(p.nEndLevMarIters, 100);
    EXPECT_EQ(p.minCosBetweenNormals, 0.65f);
    EXPECT_EQ(p.maxDp, 0.01f);
    EXPECT_EQ(p.minDp, 0.002f);
    // Sixteen four-byte fields and nothing else.
    EXPECT_EQ(sizeof(WrappingParameters), 16u * 4u);
}

TEST(WrappingParametersTest, MemberwiseConstructorTakesTheNormalThresholdLast)
{
    // Each argument is its own position, so a swapped pair shows up. Neighbouring floats convert
    // silently: the threshold is argument 16, after maxDp (14) and minDp (15), although the name
    // list puts it before them.
    const WrappingParameters p(1, 2, 3.f, 4.f, 5, 6.f, 7.f, 8.f, 9.f, 10.f, 11.f, 12, 13, 14.f, 15.f, 16.f);
    EXPECT_EQ(p.nNodesToUse, 1);
    EXPECT_EQ(p.nEndLevMarIters, 13);
    EXPECT_EQ(p.maxDp, 14.f);
    EXPECT_EQ(p.minDp, 15.f);
    EXPECT_EQ(p.minCosBetweenNormals, 16.f);
}

TEST(WrappingParametersTest, JsonHasOneMemberPerFieldInWidenedForm)
{
    QJsonObject json;
    // A member already present must survive, which makes the expected size 16 + 1 = 17.
    json.insert("other", 42);
    WrappingParameters().writeJson(json);
    EXPECT_EQ(json.size(), 17);
    EXPECT_EQ(json.value("other").toInt(), 42);
    for (const QString& name : kFieldNames)
        EXPECT_TRUE(json.value(name).isDouble()) << name.toStdString();
    EXPECT_EQ(json.value("nNodesToUse").toDouble(), 8.0);
    // The float is widened, not re-rounded to the decimal.
    EXPECT_EQ(json.value("samplingMinMultiplier").toDouble(), 0.20000000298023224);
    EXPECT_EQ(json.value("maxDp").toDouble(), double(0.01f));
    // Writing into an empty object and toJson() must agree, so neither can gain a member the other
    // lacks.
    EXPECT_EQ(WrappingParameters().toJson(), [] {
        QJsonObject fresh;
        WrappingParameters().writeJson(fresh);
        return fresh;
    }());
}

TEST(WrappingParametersTest, JsonRoundTripKeepsEveryField)
{
    // Every value differs from its default, so a field dropped on the way and left at its default
    // would be noticed.
    const WrappingParameters custom(3, 7, 4.5f, 0.3f, 2, 0.07f, 0.9f, 0.11f, 1.3f, 12.f, 8.f, 17, 55, 0.013f, 0.0031f,
                                    0.7f);
    EXPECT_EQ(WrappingParameters(WrappingParameters().toJson()), WrappingParameters());
    EXPECT_EQ(WrappingParameters(custom.toJson()), custom);
}

TEST(WrappingParametersTest, MissingOrMistypedMembersReadAsZero)
{
    // Braces are needed: with parentheses this line would declare a function instead of an object.
    const WrappingParameters empty{QJsonObject()};
    QJsonObject zeros;
    for (const QString& name : kFieldNames)
        zeros.insert(name, 0);
    // Comparing the JSON forms checks all fields at once. An absent member becomes 0, not its
    // default, so nNodesToUse reads 0 rather than 8.
    EXPECT_EQ(empty.toJson(), zeros);

    QJsonObject odd = WrappingParameters().toJson();
    odd.insert("nNodesToUse", 2.5);             // not integral
    odd.insert("nICPIterations", "5");          // not a number
    odd.insert("maxDp", QJsonArray{1, 2});      // not a number
    odd.insert("samplingMaxMultiplier", 1e300); // beyond float
    const WrappingParameters p(odd);
    // 2.5 is not cut down to 2; a number that is not whole counts as unusable and gives 0.
    EXPECT_EQ(p.nNodesToUse, 0);
    EXPECT_EQ(p.nICPIterations, 0);
    EXPECT_EQ(p.maxDp, 0.0f);
    // Too large a number is not zeroed like the others: 1e300 exceeds the largest float, about
    // 3.4e38, and becomes infinity.
    EXPECT_EQ(p.samplingMaxMultiplier, std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.minDp, 0.002f);
}

TEST(WrappingParametersTest, EqualityNoticesEveryFieldByOneStep)
{
    const WrappingParameters base;
    EXPECT_TRUE(base == WrappingParameters());
    EXPECT_FALSE(base != WrappingParameters());
    for (const QString& name : kFieldNames) {
        QJsonObject json = base.toJson();
        const double value = json.value(name).toDouble();
        const bool isInt = name.startsWith('n');
        // Integers go up by 1, floats to the next representable value towards 100, which is
        // upwards because the float defaults are at most 10. Widening to double is exact, so even
        // that smallest step survives the JSON.
        json.insert(name, isInt ? value + 1 : double(std::nextafter(float(value), 100.0f)));
        const WrappingParameters changed(json);
        EXPECT_TRUE(changed != base) << name.toStdString();
    }
    WrappingParameters negativeZero;
    negativeZero.minDp = 0.0f;
    WrappingParameters positiveZero = negativeZero;
    negativeZero.minDp = -0.0f;
    // Equality goes by value, not by bytes: the two zeros differ in their sign bit yet compare
    // equal.
    EXPECT_EQ(negativeZero, positiveZero);
    WrappingParameters withNan;
    withNan.maxDp = std::numeric_limits<float>::quiet_NaN();
    // A NaN field makes an object unequal even to itself, so a shortcut comparing addresses or
    // bytes would fail here.
    EXPECT_NE(withNan, withNan);
}
