#pragma once
// Geodesic node sampler with the sampling and weights of the wrapping's
// sampler (GeodesicNodesCreator4) and a simpler node graph: nodes are linked
// when they influence a common vertex or when their vertices are mesh
// neighbours. Contract as GeodesicNodesCreatorBase.

#include "wrapping/GeodesicNodesCreatorBase.h"

namespace DeformationGraphRoutine {

class GeodesicNodesCreator3 : public GeodesicNodesCreatorBase
{
public:
    GeodesicNodesCreator3(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                          const Velm::VCompressedRows<int>& vertexNeighbours);

protected:
    Velm::VCompressedRows<int> linkNodes(float radius, const QVector<int>& nodeVertices,
                                         const Velm::VCompressedRows<int>& vertexNodes,
                                         GeodesicWorkspace& workspace) const override;
};

} // namespace DeformationGraphRoutine
