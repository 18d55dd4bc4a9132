#pragma once
// Geodesic node sampler with the sampling and weights of the wrapping's
// sampler (GeodesicNodesCreator4) and a simpler node graph: nodes are linked
// when they influence a common vertex.
//
// Contract: the mesh is not owned and must outlive the creator. One thread at a time.

#include "mesh/VCompressedRows.h"
#include "wrapping/NodesCreator.h"

namespace DeformationGraphRoutine {

class TriangleHalfEdgeMesh;

class GeodesicNodesCreator : public NodesCreator
{
public:
    GeodesicNodesCreator(int nNodesToUse, TriangleHalfEdgeMesh* mesh);

    void create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier) override;

private:
    int nNodesToUse;
    TriangleHalfEdgeMesh* mesh;
};

} // namespace DeformationGraphRoutine
