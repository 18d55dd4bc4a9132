/*
 * Builds the block types that tie each energy functor to its residual, variable and data counts.
 * For the fitting terms there is one entry per node count, because these sizes are fixed per type
 * while the number of influencing nodes varies. The sizes must agree with the offsets the functors
 * read in their call operators.
 */
#include "wrapping/EnergyBlockTypes.h"

namespace Wrapping {

SmoothBlockType makeSmoothBlockType(float weight)
{
    EmbeddedDeformation::SmoothFunctor functor;
    functor.weight = weight;
    return SmoothBlockType(functor, 3, 9, 6);
}

// Entry k - 1 of a table of one weighted functor: residuals, then constants as
// a header followed by one record per node.
template <typename F>
QVector<NodeSeparableBlockType<F>> weightedTable(int K, float weight, int residuals, int header, int record)
{
    QVector<NodeSeparableBlockType<F>> table;
    for (int k = 1; k <= K; ++k) {
        F functor;
        functor.nodeCount = k;
        functor.weight = weight;
        // The functor's nodeCount and the sizes both come from k and must stay in step: with
        // header 12 and record 6, k = 2 gives 12 variables and 24 data values.
        table.append(NodeSeparableBlockType<F>(functor, residuals, 6 * k, header + record * k, header, record));
    }
    return table;
}

QVector<PointOnTriangleBlockType> makePointOnTriangleBlockTypes(int K, float weight)
{
    // The header of 12 is three corners and the target; a record of 6 is three corner factors and
    // the node position.
    return weightedTable<FittingPointToPointOnTriangleFunctor>(K, weight, 3, 12, 6);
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
        // Three point residuals plus one plane residual; the separate weights keep this type out
        // of weightedTable.
        table.append(PointToPointPointToPlaneBlockType(functor, 4, 6 * k, 9 + 4 * k, 9, 4));
    }
    return table;
}

} // namespace Wrapping

namespace EmbeddedDeformation {

QVector<PointToPointBlockType> makePointToPointBlockTypes(int K, float weight)
{
    return Wrapping::weightedTable<FittingPointToPointFunctor>(K, weight, 3, 6, 4);
}

QVector<PointToPlaneBlockType> makePointToPlaneBlockTypes(int K, float weight)
{
    return Wrapping::weightedTable<FittingPointToPlaneFunctor>(K, weight, 1, 9, 4);
}

} // namespace EmbeddedDeformation
