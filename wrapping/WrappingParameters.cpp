/*
 * Stores, loads and compares the parameter record through one constant table that pairs each JSON
 * key with a pointer to its member. Reading, writing and comparing loop over that table, so the
 * key writeJson stores a value under is the key the JSON constructor looks up. Floats travel
 * through JSON as doubles and are narrowed again on reading. The default constructor leaves the
 * header's initial values in place, whereas the JSON constructor overwrites every field in the
 * table, present in the object or not.
 */
#include "wrapping/WrappingParameters.h"

#include <QJsonValue>

#include <limits>

namespace Wrapping {

namespace {

// One entry per field in declaration order; the JSON form and the comparison
// both walk this table so that a new field cannot be forgotten in one of them.
struct Field
{
    const char* name;
    // Each entry sets exactly one of the two member pointers and leaves the other null. The loops
    // test intMember and otherwise dereference floatMember without a further check, so an entry
    // with both null would be undefined behaviour.
    int WrappingParameters::*intMember;
    float WrappingParameters::*floatMember;
};

const Field kFields[] = {
    {"nNodesToUse", &WrappingParameters::nNodesToUse, nullptr},
    {"nICPIterations", &WrappingParameters::nICPIterations, nullptr},
    {"samplingMaxMultiplier", nullptr, &WrappingParameters::samplingMaxMultiplier},
    {"samplingMinMultiplier", nullptr, &WrappingParameters::samplingMinMultiplier},
    {"nSubdivisions", &WrappingParameters::nSubdivisions, nullptr},
    {"globalSmoothWeightMin", nullptr, &WrappingParameters::globalSmoothWeightMin},
    {"globalSmoothWeightMax", nullptr, &WrappingParameters::globalSmoothWeightMax},
    {"globalPoint2PointFittingWeight", nullptr, &WrappingParameters::globalPoint2PointFittingWeight},
    {"globalPoint2PlaneFittingWeight", nullptr, &WrappingParameters::globalPoint2PlaneFittingWeight},
    {"globalControlPointsWeightFinal", nullptr, &WrappingParameters::globalControlPointsWeightFinal},
    {"globalControlPointsWeightInitial", nullptr, &WrappingParameters::globalControlPointsWeightInitial},
    {"nUsualLevMarIters", &WrappingParameters::nUsualLevMarIters, nullptr},
    {"nEndLevMarIters", &WrappingParameters::nEndLevMarIters, nullptr},
    {"minCosBetweenNormals", nullptr, &WrappingParameters::minCosBetweenNormals},
    {"maxDp", nullptr, &WrappingParameters::maxDp},
    {"minDp", nullptr, &WrappingParameters::minDp},
};

// A double beyond the float range narrows to the infinity of its sign rather
// than through an undefined conversion.
float narrowToFloat(double value)
{
    // The comparison is made in double, before the value is narrowed: 1e39 lies above the largest
    // float, about 3.4e38, and becomes positive infinity. NaN fails both comparisons and reaches
    // the plain cast, which keeps it NaN.
    if (value > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

} // namespace

WrappingParameters::WrappingParameters() = default;

WrappingParameters::WrappingParameters(int nNodesToUse, int nICPIterations, float samplingMaxMultiplier,
                                       float samplingMinMultiplier, int nSubdivisions, float globalSmoothWeightMin,
                                       float globalSmoothWeightMax, float globalPoint2PointFittingWeight,
                                       float globalPoint2PlaneFittingWeight, float globalControlPointsWeightFinal,
                                       float globalControlPointsWeightInitial, int nUsualLevMarIters,
                                       int nEndLevMarIters, float maxDp, float minDp, float minCosBetweenNormals)
    : nNodesToUse(nNodesToUse), nICPIterations(nICPIterations), samplingMaxMultiplier(samplingMaxMultiplier),
      samplingMinMultiplier(samplingMinMultiplier), nSubdivisions(nSubdivisions),
      globalSmoothWeightMin(globalSmoothWeightMin), globalSmoothWeightMax(globalSmoothWeightMax),
      globalPoint2PointFittingWeight(globalPoint2PointFittingWeight),
      globalPoint2PlaneFittingWeight(globalPoint2PlaneFittingWeight),
      globalControlPointsWeightFinal(globalControlPointsWeightFinal),
      globalControlPointsWeightInitial(globalControlPointsWeightInitial), nUsualLevMarIters(nUsualLevMarIters),
      nEndLevMarIters(nEndLevMarIters), minCosBetweenNormals(minCosBetweenNormals), maxDp(maxDp), minDp(minDp)
{}

WrappingParameters::WrappingParameters(const QJsonObject& json)
{
    for (const Field& field : kFields) {
        const QJsonValue value = json.value(QLatin1String(field.name));
        // toInt accepts only whole numbers: 8.0 reads as 8, while 2.5 gives the fallback 0, just
        // as a missing key does. Float fields have no such restriction.
        if (field.intMember)
            this->*field.intMember = value.toInt(0);
        else
            this->*field.floatMember = narrowToFloat(value.toDouble(0.0));
    }
}

void WrappingParameters::writeJson(QJsonObject& json) const
{
    for (const Field& field : kFields) {
        // Widening a float to double is exact, so a finite value written here narrows back to the
        // same float. 0.2f, for instance, is stored as roughly 0.200000003 and reads back as 0.2f.
        if (field.intMember)
            json.insert(QLatin1String(field.name), this->*field.intMember);
        else
            json.insert(QLatin1String(field.name), double(this->*field.floatMember));
    }
}

QJsonObject WrappingParameters::toJson() const
{
    // Starting from an empty object leaves exactly the table's keys in the result.
    // readWrappingParametersJson relies on this when it uses the object as the set of accepted
    // names.
    QJsonObject json;
    writeJson(json);
    return json;
}

bool WrappingParameters::operator==(const WrappingParameters& other) const
{
    for (const Field& field : kFields) {
        // The first difference ends the comparison. Because the float test demands a true
        // equality, a record holding a NaN is unequal even to itself.
        if (field.intMember) {
            if (this->*field.intMember != other.*field.intMember)
                return false;
        } else if (!(this->*field.floatMember == other.*field.floatMember)) {
            return false;
        }
    }
    return true;
}

} // namespace Wrapping
