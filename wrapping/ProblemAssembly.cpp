/*
 * Translates the fitting energy into solver blocks, each made of a block type, an offset into one
 * shared vector of doubles and the indices of the variables it moves. Control points and
 * closest-point pairs choose their type by the number k of influencing nodes, at table entry k -
 * 1, so the tables are sized from the longest node lists before any block is made. Blocks keep
 * pointers to the types and to the data vector, which must therefore stay at their addresses.
 * Smoothness can be appended to the same lists or built apart into its own structure.
 */
#include "wrapping/ProblemAssembly.h"

#include <algorithm>

namespace Wrapping {

namespace {

void appendPoint(QVector<double>& data, const QVector3D& p)
{
    data << double(p.x()) << double(p.y()) << double(p.z());
}

// Weight of node n in the row of vertex v, 0 when the row does not list it.
float weightInRow(const Velm::VCompressedRows<int>& vertexNodes, const Velm::VCompressedRows<float>& vertexWeights,
                  int v, int n)
{
    // Nodes and weights are parallel lists: item j of one belongs to item j of the other, so the
    // offsets of the node list serve for both.
    for (int j = vertexNodes.offsets[v]; j < vertexNodes.offsets[v + 1]; ++j)
        if (vertexNodes.items[j] == n)
            return vertexWeights.items[j];
    return 0.0f;
}

// Ascending union of the nodes of the three corners of control point m.
void triangleNodes(const Velm::VCompressedRows<int>& vertexNodes, const QVector<int>& cornerIndices, int m,
                   QVarLengthArray<int, 32>& nodes)
{
    // The callers' array is reused from one control point to the next, so old nodes must go first.
    nodes.clear();
    for (int corner = 0; corner < 3; ++corner) {
        const int v = cornerIndices[3 * m + corner];
        for (int j = vertexNodes.offsets[v]; j < vertexNodes.offsets[v + 1]; ++j)
            nodes.append(vertexNodes.items[j]);
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first. Corner rows
    // {4, 7}, {7, 9} and {4} become 4 4 7 7 9 and then 4 7 9, which makes k = 3.
    std::sort(nodes.begin(), nodes.end());
    nodes.resize(int(std::unique(nodes.begin(), nodes.end()) - nodes.begin()));
}

} // namespace

// Counts the shared node list of whole triangles, not single rows: three corners with 4 nodes each
// can reach 12 different nodes. It uses the same union as the block data, so no control point can
// ask for a larger k than the one returned here.
int maxNodesPerTriangle(const Velm::VCompressedRows<int>& vertexNodes, const QVector<int>& cornerIndices)
{
    int best = 0;
    QVarLengthArray<int, 32> nodes;
    for (int m = 0; m < cornerIndices.size() / 3; ++m) {
        triangleNodes(vertexNodes, cornerIndices, m, nodes);
        best = std::max(best, int(nodes.size()));
    }
    return best;
}

int maxRowLength(const Velm::VCompressedRows<int>& rows)
{
    // A list without rows returns -1, one with only empty rows returns 0; callers that calculate
    // with the result must allow for the first.
    int best = -1;
    for (int r = 0; r < rows.rowCount(); ++r)
        best = std::max(best, rows.rowLength(r));
    return best;
}

// Appends 12 + 6k values for k nodes: three rest corners and the target, then per node three
// weights and its position. The variable indices follow the same node order, so the j-th group of
// six belongs to the j-th node record.
int appendControlPointBlockData(int m, const Velm::VCompressedRows<int>& vertexNodes,
                                const Velm::VCompressedRows<float>& vertexWeights,
                                const QVector<QVector3D>& nodePositions, const QVector<QVector3D>& restVertices,
                                const QVector<int>& cornerIndices, const QVector<float>& cornerWeights,
                                const QVector<QVector3D>& controlTargets, QVector<double>& data,
                                QVector<int>& variableIndices)
{
    QVarLengthArray<int, 32> nodes;
    triangleNodes(vertexNodes, cornerIndices, m, nodes);
    variableIndices.clear();
    // Leaves before anything is appended, so a control point that no node influences adds no stray
    // values to the data.
    if (nodes.isEmpty())
        return 0;
    const int a = cornerIndices[3 * m], b = cornerIndices[3 * m + 1], c = cornerIndices[3 * m + 2];
    appendPoint(data, restVertices[a]);
    appendPoint(data, restVertices[b]);
    appendPoint(data, restVertices[c]);
    appendPoint(data, controlTargets[m]);
    const float ua = cornerWeights[3 * m], ub = cornerWeights[3 * m + 1], uc = cornerWeights[3 * m + 2];
    for (int n : nodes) {
        // Every node owns six consecutive variables: node 5 has 30 to 35. The closest-point blocks
        // use the same numbering, which is how both terms act on the same unknowns.
        for (int j = 0; j < 6; ++j)
            variableIndices.append(6 * n + j);
        // The corner's share in the control point times the node's influence on that corner: 0.5 *
        // 0.4 stores 0.2. A node missing from a corner's row gets 0 there, so each record keeps
        // its fixed length.
        data << double(ua * weightInRow(vertexNodes, vertexWeights, a, n))
             << double(ub * weightInRow(vertexNodes, vertexWeights, b, n))
             << double(uc * weightInRow(vertexNodes, vertexWeights, c, n));
        appendPoint(data, nodePositions[n]);
    }
    return int(nodes.size());
}

void buildControlPointBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& nodePositions,
                             const QVector<QVector3D>& restVertices, const QVector<int>& cornerIndices,
                             const QVector<float>& cornerWeights, const QVector<QVector3D>& controlTargets,
                             QVector<PointOnTriangleBlockType>& table, QVector<Block::BlockTypeBlock>& blocks,
                             QVector<double>& data, AssemblyCounts& counts)
{
    const int controlCount = controlTargets.size();
    for (int m = 0; m < controlCount; ++m) {
        // Taken before the append, since it marks where this block's values start. The block
        // stores the vector's address and this offset, not an element pointer, so later growth of
        // the data does no harm.
        const int offset = data.size();
        QVector<int> indices;
        const int k = appendControlPointBlockData(m, vertexNodes, vertexWeights, nodePositions, restVertices,
                                                  cornerIndices, cornerWeights, controlTargets, data, indices);
        if (k == 0) {
            ++counts.skippedControlPoints;
            continue;
        }
        blocks.append(Block::BlockTypeBlock(&table[k - 1], &data, offset, indices));
        ++counts.controlPointBlocks;
    }
}

// Works in two passes: the first, serial, skips pairs without influences and gives each remaining
// one its offset; the second fills data and blocks. Unlike the control points, nothing is appended
// during the fill, so threads never resize a shared vector.
void buildClosestPointBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                             const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& nodePositions,
                             const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
                             const QVector<QVector3D>& pairTargetPositions, const QVector<QVector3D>& pairTargetNormals,
                             QVector<PointToPointPointToPlaneBlockType>& table, QVector<Block::BlockTypeBlock>& blocks,
                             QVector<double>& data, AssemblyCounts& counts)
{
    // Offsets first, in pair order, so that the blocks can then be filled in
    // parallel into their own places: the layout is the serial one.
    const int pairCount = pairSourceIndices.size();
    QVector<int> kept;
    QVector<int> offsets;
    kept.reserve(pairCount);
    offsets.reserve(pairCount + 1);
    int offset = data.size();
    for (int i = 0; i < pairCount; ++i) {
        const int v = pairSourceIndices[i];
        const int k = vertexNodes.rowLength(v);
        if (k == 0) {
            ++counts.skippedPairs;
            continue;
        }
        kept.append(i);
        offsets.append(offset);
        // Three points and then a weight and position per node: with k = 4 a pair takes 25 values,
        // so pairs starting at data size 100 get offsets 100, 125, 150. This must match what the
        // fill loop writes, or neighbouring pairs would overwrite each other.
        offset += 9 + 4 * k;
    }
    const int firstBlock = blocks.size();
    const int keptCount = kept.size();
    data.resize(offset);
    blocks.resize(firstBlock + keptCount);
    // The raw pointers are taken after both resizes, which may move the storage, and before the
    // threads start, because data() may detach a shared QVector and that must not happen in
    // parallel.
    double* out = data.data();
    Block::BlockTypeBlock* block = blocks.data() + firstBlock;
    PointToPointPointToPlaneBlockType* types = table.data();
    const QVector<double>* dataVector = &data;
#pragma omp parallel for schedule(static) if (keptCount > 2048)
    // Iteration b writes only to its own data range and to block slot b, so no locking is needed
    // and the result does not depend on the number of threads.
    for (int b = 0; b < keptCount; ++b) {
        // The index b counts kept pairs, i counts the original ones: if pair 1 was skipped, b = 1
        // refers to pair 2. Targets and normals are looked up by i, offsets by b.
        const int i = kept.at(b);
        const int v = pairSourceIndices.at(i);
        const int begin = vertexNodes.offsets[v];
        const int k = vertexNodes.offsets[v + 1] - begin;
        double* d = out + offsets.at(b);
        for (const QVector3D& p : {restVertices.at(v), pairTargetPositions.at(i), pairTargetNormals.at(i)}) {
            *d++ = double(p.x());
            *d++ = double(p.y());
            *d++ = double(p.z());
        }
        QVector<int> indices(6 * k);
        int* index = indices.data();
        for (int j = 0; j < k; ++j) {
            const int n = vertexNodes.items[begin + j];
            const QVector3D& g = nodePositions.at(n);
            *d++ = double(vertexWeights.items[begin + j]);
            *d++ = double(g.x());
            *d++ = double(g.y());
            *d++ = double(g.z());
            for (int c = 0; c < 6; ++c)
                index[6 * j + c] = 6 * n + c;
        }
        block[b] = Block::BlockTypeBlock(&types[k - 1], dataVector, offsets.at(b), indices);
    }
    counts.closestPointBlocks += keptCount;
}

// Builds the terms that depend on the current pairs and control points, without smoothness. Both
// tables are replaced here, so blocks made earlier from the same tables must no longer be used.
AssemblyCounts buildFittingBlocks(const Velm::VCompressedRows<int>& vertexNodes,
                                  const Velm::VCompressedRows<float>& vertexWeights,
                                  const QVector<QVector3D>& nodePositions, const QVector<int>& pairSourceIndices,
                                  const QVector<QVector3D>& restVertices, const QVector<QVector3D>& pairTargetPositions,
                                  const QVector<QVector3D>& pairTargetNormals, const QVector<int>& cornerIndices,
                                  const QVector<float>& cornerWeights, const QVector<QVector3D>& controlTargets,
                                  float point2PointWeight, float point2PlaneWeight, float controlPointWeight,
                                  QVector<PointToPointPointToPlaneBlockType>& closestPointTable,
                                  QVector<PointOnTriangleBlockType>& controlPointTable,
                                  QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data)
{
    AssemblyCounts counts;
    controlPointTable =
        makePointOnTriangleBlockTypes(maxNodesPerTriangle(vertexNodes, cornerIndices), controlPointWeight);
    closestPointTable =
        makePointToPointPointToPlaneBlockTypes(maxRowLength(vertexNodes), point2PointWeight, point2PlaneWeight);
    buildControlPointBlocks(vertexNodes, vertexWeights, nodePositions, restVertices, cornerIndices, cornerWeights,
                            controlTargets, controlPointTable, blocks, data, counts);
    buildClosestPointBlocks(vertexNodes, vertexWeights, nodePositions, pairSourceIndices, restVertices,
                            pairTargetPositions, pairTargetNormals, closestPointTable, blocks, data, counts);
    return counts;
}

// Rebuilds the smoothness term from scratch in its own data vector, from the graph, the node
// positions and the weight alone. The blocks refer to the type and data inside the structure, so
// it must outlive them and stay where it is.
void buildSmoothnessBlocks(const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
                           float smoothWeight, SmoothnessBlocks& smoothness, const Velm::CancelToken& cancel)
{
    smoothness.weight = smoothWeight;
    smoothness.type = makeSmoothBlockType(smoothWeight);
    smoothness.data.clear();
    smoothness.blocks.clear();
    smoothness.firstBlock = 0;
    EmbeddedDeformation::buildSmoothBlocks(nodeGraph, nodePositions, smoothness.type, smoothness.blocks,
                                           smoothness.data, cancel);
}

AssemblyCounts buildProblemBlocks(
    const Velm::VCompressedRows<int>& nodeGraph, const QVector<QVector3D>& nodePositions,
    const Velm::VCompressedRows<int>& vertexNodes, const Velm::VCompressedRows<float>& vertexWeights,
    const QVector<int>& pairSourceIndices, const QVector<QVector3D>& restVertices,
    const QVector<QVector3D>& pairTargetPositions, const QVector<QVector3D>& pairTargetNormals,
    const QVector<int>& cornerIndices, const QVector<float>& cornerWeights, const QVector<QVector3D>& controlTargets,
    float point2PointWeight, float point2PlaneWeight, float smoothWeight, float controlPointWeight,
    SmoothBlockType& smoothType, QVector<PointToPointPointToPlaneBlockType>& closestPointTable,
    QVector<PointOnTriangleBlockType>& controlPointTable, QVector<Block::BlockTypeBlock>& blocks, QVector<double>& data)
{
    smoothType = makeSmoothBlockType(smoothWeight);
    // Reserve once: the data of a pair is 9 + 4k values.
    const int longestRow = std::max(0, maxRowLength(vertexNodes));
    // An upper bound that avoids repeated reallocation: a control point has at most 3 * longestRow
    // nodes with six values each. For a longest row of 4 that is 25 values per pair and 84 per
    // control point. Without the clamp to 0, a list without rows would enter the sum as -1.
    data.reserve(data.size() + pairSourceIndices.size() * (9 + 4 * longestRow) + 6 * int(nodeGraph.items.size())
                 + controlTargets.size() * (12 + 6 * 3 * longestRow));
    AssemblyCounts counts = buildFittingBlocks(vertexNodes, vertexWeights, nodePositions, pairSourceIndices,
                                               restVertices, pairTargetPositions, pairTargetNormals, cornerIndices,
                                               cornerWeights, controlTargets, point2PointWeight, point2PlaneWeight,
                                               controlPointWeight, closestPointTable, controlPointTable, blocks, data);
    // Smoothness comes last, so the block order is control points, closest-point pairs,
    // smoothness, after whatever the lists held before.
    counts.smoothBlocks = EmbeddedDeformation::buildSmoothBlocks(nodeGraph, nodePositions, smoothType, blocks, data);
    return counts;
}

} // namespace Wrapping
