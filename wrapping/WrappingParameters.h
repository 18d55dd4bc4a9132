#pragma once
// Every tunable of one non-rigid wrapping, as a plain value record: the size of
// the deformation graph, the number of graph levels and ICP iterations, the
// energy weight schedules, the solver iteration caps, the normal-compatibility
// threshold and the solver step thresholds.
//
// Contract: a value type, copied freely between threads (the wrapping page
// keeps one, the worker gets a copy). Nothing is validated or clamped here; the
// consumers take the values as they are. The JSON reader never fails: a member
// that is missing or of the wrong kind reads as 0.

#include <QJsonObject>

namespace Wrapping {

class WrappingParameters
{
public:
    WrappingParameters();
    // The last three arguments come in the order maxDp, minDp,
    // minCosBetweenNormals, which is not the field order: callers that list the
    // fields in declaration order put their values into the wrong fields.
    WrappingParameters(int nNodesToUse, int nICPIterations, float samplingMaxMultiplier, float samplingMinMultiplier,
                       int nSubdivisions, float globalSmoothWeightMin, float globalSmoothWeightMax,
                       float globalPoint2PointFittingWeight, float globalPoint2PlaneFittingWeight,
                       float globalControlPointsWeightFinal, float globalControlPointsWeightInitial,
                       int nUsualLevMarIters, int nEndLevMarIters, float maxDp, float minDp,
                       float minCosBetweenNormals);
    explicit WrappingParameters(const QJsonObject& json);

    // Sets one member per field (named as the field); other members stay.
    void writeJson(QJsonObject& json) const;
    QJsonObject toJson() const;

    // Field-wise; floats compare as numbers (NaN never equal, 0.0 == -0.0).
    bool operator==(const WrappingParameters& other) const;
    bool operator!=(const WrappingParameters& other) const { return !(*this == other); }

    int nNodesToUse = 8;
    int nICPIterations = 5;
    float samplingMaxMultiplier = 5.0f;
    float samplingMinMultiplier = 0.2f;
    int nSubdivisions = 3;
    float globalSmoothWeightMin = 0.05f;
    float globalSmoothWeightMax = 1.0f;
    float globalPoint2PointFittingWeight = 0.1f;
    float globalPoint2PlaneFittingWeight = 1.0f;
    float globalControlPointsWeightFinal = 10.0f;
    float globalControlPointsWeightInitial = 10.0f;
    int nUsualLevMarIters = 20;
    int nEndLevMarIters = 100;
    float minCosBetweenNormals = 0.65f;
    float maxDp = 0.01f;
    float minDp = 0.002f;
};

} // namespace Wrapping
