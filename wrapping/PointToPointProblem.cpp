/*
 * Assembles the blocks of one solve from closest-point pairs and the node graph: the pair blocks
 * go in first, the smoothness blocks after them, all into the same block and data lists. Both
 * functions create the block types before any block, because a block keeps a pointer to its type;
 * replacing or resizing the table afterwards would leave those pointers dangling. The variants
 * differ in the kind of block type, while the pair data and variable indices come from one shared
 * template.
 */
#include "wrapping/PointToPointProblem.h"

#include "wrapping/ProblemAssembly.h"
#include "wrapping/SymbolicEnergyTerms.h"

namespace EmbeddedDeformation {

PointToPointCounts
buildPointToPointProblemBlocks(const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                               const Velm::VCompressedRows<int>& vertexNodes,
                               const Velm::VCompressedRows<float>& vertexWeights, const QVector<int>& pairSourceIndices,
                               const QVector<QVector3D>& restVertices, const QVector<QVector3D>& pairTargetPositions,
                               float point2PointWeight, float smoothWeight, Wrapping::SmoothBlockType& smoothType,
                               QVector<PointToPointBlockType>& pointToPointTable,
                               QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data)
{
    PointToPointCounts counts;
    smoothType = Wrapping::makeSmoothBlockType(smoothWeight);
    // The table is sized by the longest row because a type is chosen by influence count: a vertex
    // with 4 influences uses entry 3 and has 24 variables.
    pointToPointTable = makePointToPointBlockTypes(Wrapping::maxRowLength(vertexNodes), point2PointWeight);
    buildPointToPointBlocks(vertexNodes, vertexWeights, nodePositions, pairSourceIndices, restVertices,
                            pairTargetPositions, pointToPointTable, blocks, data, counts);
    // The pair and skip counts were already filled in through the reference above; this adds the
    // remaining one.
    counts.smoothBlocks = buildSmoothBlocks(nodeGraph, nodePositions, smoothType, blocks, data);
    return counts;
}

PointToPointCounts buildPointToPointProblemBlocksSymbolic(
    const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
    const Velm::VCompressedRows<int>& vertexNodes, const Velm::VCompressedRows<float>& vertexWeights,
    const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
    const QVector<QVector3D>& pairTargetPositions, float point2PointWeight, float smoothWeight,
    BlockSymbolicExpressionGenerate::BlockTypeSymbolic& smoothType,
    QVector<BlockSymbolicExpressionGenerate::BlockTypeSymbolic>& pointToPointTable,
    QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data)
{
    PointToPointCounts counts;
    smoothType = makeSmoothBlockTypeSymbolic(smoothWeight);
    // The pair blocks look up entry k - 1 here too, so this table needs the same order by
    // influence count as the compiled one.
    pointToPointTable = makePointToPointBlockTypesSymbolic(Wrapping::maxRowLength(vertexNodes), point2PointWeight);
    buildPointToPointBlocks(vertexNodes, vertexWeights, nodePositions, pairSourceIndices, restVertices,
                            pairTargetPositions, pointToPointTable, blocks, data, counts);
    counts.smoothBlocks = buildSmoothBlocks(nodeGraph, nodePositions, smoothType, blocks, data);
    return counts;
}

} // namespace EmbeddedDeformation
