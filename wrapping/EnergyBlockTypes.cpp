#include "wrapping/EnergyBlockTypes.h"

namespace Wrapping {

SmoothBlockType makeSmoothBlockType(float weight)
{
    EmbeddedDeformation::SmoothFunctor functor;
    functor.weight = weight;
    return SmoothBlockType(functor, 3, 9, 6);
}

QVector<PointOnTriangleBlockType> makePointOnTriangleBlockTypes(int K, float weight)
{
    QVector<PointOnTriangleBlockType> table;
    for (int k = 1; k <= K; ++k) {
        FittingPointToPointOnTriangleFunctor functor;
        functor.nodeCount = k;
        functor.weight = weight;
        table.append(PointOnTriangleBlockType(functor, 3, 6 * k, 12 + 6 * k, 12, 6));
    }
    return table;
}

QVector<PointToPointPointToPlaneBlockType> makePointToPointPointToPlaneBlockTypes(int K, float point2PointWeight,
                                                                                  float point2PlaneWeight)
{
    QVector<PointToPointPointToPlaneBlockType> table;
    for (int k = 1; k <= K; ++k) {
        FittingPointToPointPointToPlaneFunctor functor;
        functor.nodeCount = k;
        functor.point2PointWeight = point2PointWeight;
        functor.point2PlaneWeight = point2PlaneWeight;
        table.append(PointToPointPointToPlaneBlockType(functor, 4, 6 * k, 9 + 4 * k, 9, 4));
    }
    return table;
}

} // namespace Wrapping
