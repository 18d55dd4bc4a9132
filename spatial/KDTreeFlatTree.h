#pragma once
// The KD-tree made by KDTree::buildTree and KDTree::buildNode, stored as one
// flat node array (the lower child follows its parent, the upper child is
// linked by index) and one index array that every leaf addresses as a range.
// It answers exactly as a tree of linked node objects split by the same
// rule, while costing three allocations instead of one per node. Every inner
// node also keeps the bounding box of its points: a nearest query skips a
// node whose box lies beyond the best distance found so far, which prunes far
// better than the splitting planes alone (above all for queries from
// outside the cloud) and only ever skips nodes without a nearer point, so
// the answers stay those of the plain search. Leaves keep no box (with one
// point per leaf it would repeat the point): a leaf that is reached is
// scanned, which finds nothing nearer when its box would have been skipped.
// A nearest query answers as the tree of the same points split down to one
// point per leaf would, whatever the leaf size: two equally near points of
// one leaf are ordered by the splits that tree would make between them.
//
// Contract: see KDTree::NodeBase. Immutable after construction; clone() is a
// deep copy. A build whose cancel reads true splits no further
// range of many points: the ranges left become leaves, so the tree still
// answers exactly, only more slowly.

#include "services/threads/CancelToken.h"
#include "spatial/KDTreeNodeBase.h"

#include <vector>

namespace KDTree {

class FlatTree : public NodeBase
{
public:
    struct Node
    {
        float split = 0.0f;
        int axis = -1; // -1 marks a leaf
        int first = 0; // leaf: first slot in the index array; inner: the upper child
        int last = 0;  // leaf: one past its last slot; inner: its box's slot
    };

    // Builds over the given point indices (kept in their order inside each
    // leaf); leaves hold at most maxLeafSize indices unless their points
    // cannot be split.
    FlatTree(std::vector<int> indices, const QVector<QVector3D>& points, int maxLeafSize,
             const Velm::CancelToken& cancel = Velm::CancelToken());

    void findNearestPoint(const QVector3D& point, const QVector<QVector3D>& points, int& bestIndex,
                          float& bestSquaredDistance) const override;
    int findNearestPointInd(const QVector3D& point, const QVector<QVector3D>& points,
                            float* squaredDistance = nullptr) const override;
    void findNearestPoint(int queryIndex, const QVector<QVector3D>& points, int& bestIndex,
                          float& bestSquaredDistance) const override;
    int findNearestPointInd(int queryIndex, const QVector<QVector3D>& points,
                            float* squaredDistance = nullptr) const override;
    void findNearestPointInRadius(QVector3D point, const QVector<QVector3D>& points, QVector<int>& result,
                                  float squaredRadius) const override;
    void findKNearestPointsIndsInSecondaryBranch(QVector3D point, const QVector<QVector3D>& points, int k,
                                                 NeighbourHeap& heap) const override;
    void findKNearestPointsInds(QVector3D point, const QVector<QVector3D>& points, int k,
                                NeighbourHeap& heap) const override;
    int indexByteSize() const override;
    NodeBase* clone() const override;

    const std::vector<Node>& nodes() const { return m_nodes; }
    // Indices of a leaf, in stored order.
    std::vector<int> leafIndices(int node) const;

private:
    int buildRange(int begin, int end, const QVector<QVector3D>& points, int maxLeafSize, std::vector<int>& scratch,
                   const Velm::CancelToken& cancel);
    struct NearestSearch;
    struct Box
    {
        float min[3];
        float max[3];
    };
    // Squared distance from point to the box of node's points, in double.
    double boxDistance(int node, const QVector3D& point) const;
    bool mayHoldNearer(int node, const NearestSearch& search) const;
    void nearest(int node, NearestSearch& search) const;
    bool metFirstInFinerTree(const Node& leaf, int candidate, int held, const NearestSearch& search) const;
    void nearestFromRoot(const QVector3D& point, int excluded, const QVector<QVector3D>& points, int& bestIndex,
                         float& bestSquaredDistance) const;
    void radius(int node, const QVector3D& point, const QVector<QVector3D>& points, QVector<int>& result,
                float squaredRadius) const;
    void kNearestPrimary(int node, const QVector3D& point, const QVector<QVector3D>& points, int k,
                         NeighbourHeap& heap) const;
    void kNearestSecondary(int node, const QVector3D& point, const QVector<QVector3D>& points, int k,
                           NeighbourHeap& heap) const;
    void kNearestLeaf(const Node& leaf, const QVector3D& point, const QVector<QVector3D>& points, int k,
                      NeighbourHeap& heap) const;

    std::vector<Node> m_nodes;
    std::vector<Box> m_boxes; // one per inner node
    std::vector<int> m_indices;
};

} // namespace KDTree
