#pragma once
// A simpler problem of one ICP iteration than Wrapping::buildProblemBlocks:
// smoothness plus point-to-point fitting of closest-point pairs, without
// control points and without the plane term. Two variants over the same
// blocks and data: compiled block types with automatic derivatives, and
// symbolic block types whose residuals and derivatives are expression trees.
// Nothing in the application's flows calls either; they keep the energy's
// definition in one place for experiments with the solver.
//
// Contract as in ProblemAssembly.h: the outputs' block types are replaced,
// blocks and data are appended, and the block types and data vector must
// outlive every problem built on the blocks. A pair whose vertex has no
// influencing node cannot move and gets no block (it is counted instead of
// indexing a missing table entry). Free functions, caller's thread.

#include "mesh/VCompressedRows.h"
#include "optimization/BlockTypeBlock.h"
#include "optimization/BlockTypeSymbolic.h"
#include "wrapping/EnergyBlockTypes.h"

#include <QVector3D>
#include <QVector>

namespace EmbeddedDeformation {

struct PointToPointCounts
{
    int pairBlocks = 0;
    int smoothBlocks = 0;
    int skippedPairs = 0;
};

// One block per listed pair, in order: data = rest position of the pair's
// vertex v, the target (6 values), then per influence of v in row order its
// weight and node position (4 values); the variables are the six of each
// influencing node; type = table entry k - 1 for k influences.
template <typename BlockType>
void buildPointToPointBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& nodePositions,
                             const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
                             const QVector<QVector3D>& pairTargetPositions, QVector<BlockType>& table,
                             QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data, PointToPointCounts& counts)
{
    for (int i = 0; i < pairSourceIndices.size(); ++i) {
        const int v = pairSourceIndices[i];
        const int begin = vertexNodes.offsets[v];
        const int k = vertexNodes.offsets[v + 1] - begin;
        if (k == 0 || k > table.size()) {
            ++counts.skippedPairs;
            continue;
        }
        const int offset = data.size();
        for (const QVector3D& p : {restVertices[v], pairTargetPositions[i]})
            data << double(p.x()) << double(p.y()) << double(p.z());
        QVector<int> indices(6 * k);
        for (int j = 0; j < k; ++j) {
            const int n = vertexNodes.items[begin + j];
            const QVector3D& g = nodePositions[n];
            data << double(vertexWeights.items[begin + j]) << double(g.x()) << double(g.y()) << double(g.z());
            for (int c = 0; c < 6; ++c)
                indices[6 * j + c] = 6 * n + c;
        }
        blocks.append(Block::BlockTypeBlock(&table[k - 1], &data, offset, indices));
        ++counts.pairBlocks;
    }
}

PointToPointCounts
buildPointToPointProblemBlocks(const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                               const Velm::VCompressedRows<int>& vertexNodes,
                               const Velm::VCompressedRows<float>& vertexWeights, const QVector<int>& pairSourceIndices,
                               const QVector<QVector3D>& restVertices, const QVector<QVector3D>& pairTargetPositions,
                               float point2PointWeight, float smoothWeight, Wrapping::SmoothBlockType& smoothType,
                               QVector<PointToPointBlockType>& pointToPointTable,
                               QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data);

PointToPointCounts buildPointToPointProblemBlocksSymbolic(
    const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
    const Velm::VCompressedRows<int>& vertexNodes, const Velm::VCompressedRows<float>& vertexWeights,
    const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
    const QVector<QVector3D>& pairTargetPositions, float point2PointWeight, float smoothWeight,
    BlockSymbolicExpressionGenerate::BlockTypeSymbolic& smoothType,
    QVector<BlockSymbolicExpressionGenerate::BlockTypeSymbolic>& pointToPointTable,
    QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data);

} // namespace EmbeddedDeformation
