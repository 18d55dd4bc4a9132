// Initial node transforms of a deformation-graph level, fitted to the shape
// reached so far: every node gets the weighted rigid motion that best carries
// the rest positions of the vertices it influences onto their current
// positions, so a finer level starts from the coarser level's result as far
// as its own graph can express it.
//
// Free functions over plain data; callable from any thread. The per-node fits
// are independent and run in parallel. A node whose vertices leave the
// rotation undetermined takes the rigid fit's fallback (identity rotation,
// centroid translation).
#pragma once

#include "mesh/VCompressedRows.h"
#include "services/threads/CancelToken.h"

#include <QVector3D>
#include <QVector>

namespace Wrapping {

// The influence table turned around: row n lists, ascending, the vertices
// whose influence row holds node n, with that node's weight beside each.
struct NodeInfluences
{
    Velm::VCompressedRows<int> vertices;
    Velm::VCompressedRows<float> weights;
};

NodeInfluences invertInfluences(const Velm::VCompressedRows<int>& vertexNodes,
                                const Velm::VCompressedRows<float>& vertexWeights, int nodeCount);

// Weighted rigid fit source -> target turned into one node transform about g:
// rotation as modified Rodrigues parameters with a non-negative scalar part,
// and t such that R(p - g) + g + t reproduces the fitted motion.
void rigidFitToNodeTransform(const QVector<QVector3D>& source, const QVector<QVector3D>& target,
                             const QVector<float>& weights, const QVector3D& nodePosition, QVector3D& translation,
                             QVector3D& rotation);

// Both outputs are replaced by one transform per node position. Vertices whose
// weight on a node is below 1e-7 do not take part in that node's fit. Once cancel
// reads true, the nodes not yet fitted keep the identity, the outputs are not
// to be used, and the call returns false.
bool initNodeTransformsFromRigidFits(const QVector<QVector3D>& restVertices, const QVector<QVector3D>& currentVertices,
                                     const NodeInfluences& influences, const QVector<QVector3D>& nodePositions,
                                     QVector<QVector3D>& translations, QVector<QVector3D>& rotations,
                                     const Velm::CancelToken& cancel = Velm::CancelToken());

// Weighted mean rotation of the nodes in the vertex's row, as rotation
// parameters with a non-negative scalar part. When no mean exists (two equal
// opposite half turns) the first node's parameters come back and *ok, when
// given, is false.
QVector3D blendedVertexRotation(const Velm::VCompressedRows<int>& vertexNodes,
                                const Velm::VCompressedRows<float>& vertexWeights, const QVector<QVector3D>& rotations,
                                int vertex, bool* ok);

// Sum w g / sum w over the vertex's row (weights summed in double).
QVector3D influenceWeightedNodeCentre(const Velm::VCompressedRows<int>& vertexNodes,
                                      const Velm::VCompressedRows<float>& vertexWeights,
                                      const QVector<QVector3D>& nodePositions, int vertex);

} // namespace Wrapping
