// Assembly of the least-squares problem of one ICP iteration: control-point
// blocks, closest-point blocks (point-to-point and point-to-plane) and
// smoothness blocks over the node variables of one deformation-graph level,
// in that order.
//
// Every block's constants are appended to one shared data vector; a block
// keeps only its type, the vector's address, its offset and its variable
// indices. The block types and the data vector belong to the caller and must
// outlive the problem built from the blocks. Free functions, caller's thread.
//
// A pair whose base vertex has no influencing node, and a control point whose
// three corners have none, cannot move and get no block (they are counted in
// the result instead of indexing a missing table entry).
#pragma once

#include "mesh/VCompressedRows.h"
#include "optimization/BlockTypeBlock.h"
#include "services/threads/CancelToken.h"
#include "wrapping/EnergyBlockTypes.h"

#include <QVector3D>
#include <QVector>

namespace Wrapping {

struct AssemblyCounts
{
    int controlPointBlocks = 0;
    int closestPointBlocks = 0;
    int smoothBlocks = 0;
    // Items that no node can move, left out of the problem.
    int skippedPairs = 0;
    int skippedControlPoints = 0;
};

// Largest number of distinct nodes over the union of each control triangle's
// three influence rows; 0 without control points.
int maxNodesPerTriangle(const Velm::VCompressedRows<int>& vertexNodes, const QVector<int>& cornerIndices);

// Longest row; -1 for a table without rows.
int maxRowLength(const Velm::VCompressedRows<int>& rows);

// Appends the data of control point m and fills its variable indices; returns
// the node count k (0 when no corner has a node, and then nothing is appended).
int appendControlPointBlockData(int m, const Velm::VCompressedRows<int>& vertexNodes,
                                const Velm::VCompressedRows<float>& vertexWeights,
                                const QVector<QVector3D>& nodePositions, const QVector<QVector3D>& restVertices,
                                const QVector<int>& cornerIndices, const QVector<float>& cornerWeights,
                                const QVector<QVector3D>& controlTargets, QVector<double>& data,
                                QVector<int>& variableIndices);

void buildControlPointBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& nodePositions,
                             const QVector<QVector3D>& restVertices, const QVector<int>& cornerIndices,
                             const QVector<float>& cornerWeights, const QVector<QVector3D>& controlTargets,
                             QVector<PointOnTriangleBlockType>& table, QVector<Block::BlockTypeBlock>& blocks,
                             QVector<double>& data, AssemblyCounts& counts);

void buildClosestPointBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& nodePositions,
                             const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
                             const QVector<QVector3D>& pairTargetPositions, const QVector<QVector3D>& pairTargetNormals,
                             QVector<PointToPointPointToPlaneBlockType>& table, QVector<Block::BlockTypeBlock>& blocks,
                             QVector<double>& data, AssemblyCounts& counts);

// The control-point and closest-point blocks of one ICP round, in that order:
// replaces the two block-type outputs and appends blocks and data (data
// already in the vector stays and the new offsets start after it). The
// smoothness blocks that follow them in a problem are the caller's.
AssemblyCounts buildFittingBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                                  const Velm::VCompressedRows<float>& vertexWeights,
                                  const QVector<QVector3D>& nodePositions, const QVector<int>& pairSourceIndices,
                                  const QVector<QVector3D>& restVertices, const QVector<QVector3D>& pairTargetPositions,
                                  const QVector<QVector3D>& pairTargetNormals, const QVector<int>& cornerIndices,
                                  const QVector<float>& cornerWeights, const QVector<QVector3D>& controlTargets,
                                  float point2PointWeight, float point2PlaneWeight, float controlPointWeight,
                                  QVector<PointToPointPointToPlaneBlockType>& closestPointTable,
                                  QVector<PointOnTriangleBlockType>& controlPointTable,
                                  QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data);

// The smoothness blocks of one level with their own type and data: they
// depend only on the node graph, the node positions and the weight, so every
// ICP round of the level shares them instead of building them again. The
// blocks point at the type and data held here, so the holder is neither
// copied nor moved; it must outlive every problem made with its blocks.
// A round may keep its whole block list in blocks (the smoothness blocks
// from firstBlock to the end), so that the level holds them only once.
struct SmoothnessBlocks
{
    SmoothnessBlocks() = default;
    SmoothnessBlocks(const SmoothnessBlocks&) = delete;
    SmoothnessBlocks& operator=(const SmoothnessBlocks&) = delete;

    int blockCount() const { return blocks.size() - firstBlock; }

    float weight = 0.0f;
    SmoothBlockType type;
    QVector<double> data;
    QVector<Block::BlockTypeBlock> blocks;
    int firstBlock = 0;
};

// Replaces everything held by smoothness with the level's blocks; cut short
// (not to be used) once cancel reads true.
void buildSmoothnessBlocks(const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                           float smoothWeight, SmoothnessBlocks& smoothness,
                           const Velm::CancelToken& cancel = Velm::CancelToken());

// Replaces the three block-type outputs and appends blocks and data; data
// already in the vector stays and the new offsets start after it.
AssemblyCounts buildProblemBlocks(const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                                  const Velm::VCompressedRows<int>& vertexNodes,
                                  const Velm::VCompressedRows<float>& vertexWeights,
                                  const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
                                  const QVector<QVector3D>& pairTargetPositions,
                                  const QVector<QVector3D>& pairTargetNormals, const QVector<int>& cornerIndices,
                                  const QVector<float>& cornerWeights, const QVector<QVector3D>& controlTargets,
                                  float point2PointWeight, float point2PlaneWeight, float smoothWeight,
                                  float controlPointWeight, SmoothBlockType& smoothType,
                                  QVector<PointToPointPointToPlaneBlockType>& closestPointTable,
                                  QVector<PointOnTriangleBlockType>& controlPointTable,
                                  QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data);

} // namespace Wrapping

namespace EmbeddedDeformation {

// One block per directed node-graph link j -> k, in row order: variables
// 6j .. 6j + 5 then 6k .. 6k + 2, data g_j then g_k. Returns the block count.
// cancel is read once every Velm::cancelReadStride nodes (a node's links take
// a microsecond or so): once it reads true no further block is made, and the
// list is not to be used (a fine level's list takes seconds).
template <typename BlockType>
int buildSmoothBlocks(const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                      BlockType& smoothType, QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data,
                      const Velm::CancelToken& cancel = Velm::CancelToken())
{
    const int links = int(nodeGraph.items.size());
    data.reserve(data.size() + 6 * links);
    blocks.reserve(blocks.size() + links);
    for (int j = 0; j < nodeGraph.rowCount(); ++j) {
        if (Velm::cancelledAtStride(j, cancel))
            break;
        for (int e = nodeGraph.offsets[j]; e < nodeGraph.offsets[j + 1]; ++e) {
            const int k = nodeGraph.items[e];
            const int offset = data.size();
            for (const QVector3D& g : {nodePositions[j], nodePositions[k]})
                data << double(g.x()) << double(g.y()) << double(g.z());
            QVector<int> indices(9);
            for (int c = 0; c < 6; ++c)
                indices[c] = 6 * j + c;
            for (int c = 0; c < 3; ++c)
                indices[6 + c] = 6 * k + c;
            blocks.append(Block::BlockTypeBlock(&smoothType, &data, offset, indices));
        }
    }
    return links;
}

} // namespace EmbeddedDeformation
