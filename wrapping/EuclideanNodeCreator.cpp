/*
 * Picks deformation-graph nodes from a point set and binds other points to them, using
 * straight-line distances. Sampling walks the points in order and accepts those not yet covered by
 * a node; a second tree over the accepted nodes then answers the nearest-node queries for the
 * influences. Those are written as two compressed tables with identical rows, one of node indices
 * and one of weights.
 */
#include "wrapping/EuclideanNodeCreator.h"

#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNeighbourHeap.h"
#include "spatial/KDTreeNodeBase.h"
#include "wrapping/DeformationGraphLevels.h"

#include <cmath>
#include <memory>

namespace DeformationGraphRoutine {

EuclideanNodeCreator::EuclideanNodeCreator(KDTree::NodeBase* tree, const QVector<QVector3D>& samplePoints,
                                           const QVector<QVector3D>& influencedPoints, int nNodesToUse)
    : tree(tree), samplePoints(samplePoints), influencedPoints(influencedPoints), nNodesToUse(nNodesToUse)
{}

void EuclideanNodeCreator::createNodes(float radius, QVector<QVector3D>& nodePositions,
                                       Velm::VCompressedRows<int>& vertexNodes,
                                       Velm::VCompressedRows<float>& vertexWeights)
{
    nodePositions = sampleNodePositionsEuclidean(tree, samplePoints, radius);
    // The influence queries return indices into nodePositions, so this tree can only be built
    // after sampling; it is released when the call ends.
    const std::unique_ptr<KDTree::NodeBase> nodeTree(KDTree::buildTree(nodePositions, 1));
    computeInfluencesEuclidean(nodeTree.get(), nodePositions, influencedPoints, nNodesToUse, vertexNodes,
                               vertexWeights);
}

QVector<int> sampleNodesEuclidean(const KDTree::NodeBase* tree, const QVector<QVector3D>& points, float radius)
{
    QVector<bool> isNode(points.size(), false);
    QVector<int> nodes;
    QVector<int> found;
    for (int i = 0; i < points.size(); ++i) {
        found.clear();
        // The query takes a squared radius. Its results index points, so the tree must have been
        // built over this same list.
        tree->findNearestPointInRadius(points[i], points, found, radius * radius);
        bool covered = false;
        // Hits may include i itself and later points, but their flags are still false, so only
        // earlier nodes count. For points at 0, 1, 2 and 3 on a line with radius 1.5, the nodes
        // are 0 and 2.
        for (int j : found)
            covered = covered || isNode[j];
        if (!covered) {
            isNode[i] = true;
            nodes.append(i);
        }
    }
    return nodes;
}

QVector<QVector3D> sampleNodePositionsEuclidean(const KDTree::NodeBase* tree, const QVector<QVector3D>& points,
                                                float radius)
{
    return gatherPoints(points, sampleNodesEuclidean(tree, points, radius));
}

void computeInfluencesEuclidean(const KDTree::NodeBase* nodeTree, const QVector<QVector3D>& nodePositions,
                                const QVector<QVector3D>& influencedPoints, int k,
                                Velm::VCompressedRows<int>& vertexNodes, Velm::VCompressedRows<float>& vertexWeights)
{
    KDTree::NeighbourHeap heap(nodePositions.size());
    QVector<int> counts(influencedPoints.size());
    int total = 0;
    for (int i = 0; i < influencedPoints.size(); ++i) {
        heap.clear();
        nodeTree->findKNearestPointsInds(influencedPoints[i], nodePositions, k + 1, heap);
        const int h = heap.count;
        // The farthest hit gives only the falloff distance, so it takes no slot unless it is the
        // sole hit. With k = 4, five hits leave 4 influences and three hits leave 2.
        counts[i] = h > 1 ? h - 1 : h;
        total += counts[i];
    }
    vertexNodes = Velm::VCompressedRows<int>(counts, total);
    vertexWeights = Velm::VCompressedRows<float>(counts, total);

    // The queries run a second time because the rows can only be laid out once all the counts are
    // known.
    for (int j = 0; j < influencedPoints.size(); ++j) {
        heap.clear();
        nodeTree->findKNearestPointsInds(influencedPoints[j], nodePositions, k + 1, heap);
        const int begin = vertexNodes.offsets[j];
        const int length = counts[j];
        float sum = 0.0f;
        if (heap.count > 0) {
            const QVector<KDTree::NeighbourHeap::Entry> entries = heap.entries();
            const float dmax = float(std::sqrt(entries.first().squaredDistance));
            // The first entry in heap order is the farthest node: it only sets dmax.
            for (int e = 1; e < entries.size() && e - 1 < length; ++e) {
                const int node = entries[e].pointIndex;
                // With dmax 4, nodes at distances 1 and 3 get 0.5625 and 0.0625, which normalise
                // to 0.9 and 0.1.
                const float w = euclideanWeight(influencedPoints[j], nodePositions[node], dmax);
                vertexNodes.items[size_t(begin + e - 1)] = node;
                vertexWeights.items[size_t(begin + e - 1)] = w;
                sum += w;
            }
        }
        for (int e = 0; e < length; ++e) {
            float& w = vertexWeights.items[size_t(begin + e)];
            // The sum is zero when all kept nodes are as far away as dmax, and NaN when dmax is
            // zero; both fail the comparison and give equal weights.
            w = sum > 0.0f ? w / sum : 1.0f / float(length);
        }
    }
}

float euclideanWeight(const QVector3D& a, const QVector3D& b, float dmax)
{
    // The square rises again beyond dmax, so b must lie within it: a node at twice dmax would get
    // weight 1. The caller ensures this by taking dmax from the farthest hit.
    const float t = 1.0f - (a - b).length() / dmax;
    return t * t;
}

} // namespace DeformationGraphRoutine
