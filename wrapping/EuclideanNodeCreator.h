#pragma once
// Node sampling and influences of the deformation graph by straight-line
// distances over KD-trees, the alternative to the geodesic samplers. The
// class leaves create() to a subclass (it builds no node graph and reports no
// progress); nothing in the application constructs one.
//
// Contract: the tree is over samplePoints and not owned; it must outlive the
// creator. createNodes replaces its three outputs and keeps nothing. Free
// functions and the creator run on the caller's thread.

#include "wrapping/NodesCreator.h"

namespace KDTree {
class NodeBase;
}

namespace DeformationGraphRoutine {

class EuclideanNodeCreator : public NodesCreator
{
public:
    EuclideanNodeCreator(KDTree::NodeBase* tree, const QVector<QVector3D>& samplePoints,
                         const QVector<QVector3D>& influencedPoints, int nNodesToUse);

    // Nodes sampled with the radius, then nNodesToUse influences per
    // influenced point over a tree of the nodes.
    void createNodes(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                     Velm::VCompressedRows<float>& vertexWeights);

protected:
    KDTree::NodeBase* tree;
    QVector<QVector3D> samplePoints;
    QVector<QVector3D> influencedPoints;
    int nNodesToUse;
};

// Point i becomes a node unless an earlier node lies strictly closer than
// radius; indices ascending.
QVector<int> sampleNodesEuclidean(const KDTree::NodeBase* tree, const QVector<QVector3D>& points, float radius);
QVector<QVector3D> sampleNodePositionsEuclidean(const KDTree::NodeBase* tree, const QVector<QVector3D>& points,
                                                float radius);

// Of the k + 1 nearest nodes of each point the farthest sets the falloff
// distance and is left out; the other (up to k) nodes get
// euclideanWeight, normalised to sum 1 (uniform when the sum is not
// positive). With a single node a point keeps it with weight 1.
void computeInfluencesEuclidean(const KDTree::NodeBase* nodeTree, const QVector<QVector3D>& nodePositions,
                                const QVector<QVector3D>& influencedPoints, int k,
                                Velm::VCompressedRows<int>& vertexNodes, Velm::VCompressedRows<float>& vertexWeights);

// (1 - |a - b| / dmax)^2, not clamped.
float euclideanWeight(const QVector3D& a, const QVector3D& b, float dmax);

} // namespace DeformationGraphRoutine
