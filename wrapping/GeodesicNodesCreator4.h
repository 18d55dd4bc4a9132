#pragma once
// The node sampler of the wrapping: builds one deformation-graph level on the
// base mesh with geodesic distances. Nodes are vertices taken in index order,
// each covering every vertex within the radius along the surface; every vertex
// is driven by its nNodesToUse geodesically nearest nodes; nodes are linked
// when they share a vertex or when one reaches a mesh neighbour of a vertex
// within the radius of the other.
//
// Contract: as GeodesicNodesCreatorBase. A vertex whose propagation meets no
// node (only possible on non-manifold input or with nNodesToUse 0) keeps an
// empty row.

#include "wrapping/GeodesicNodesCreatorBase.h"

namespace DeformationGraphRoutine {

class GeodesicNodesCreator4 : public GeodesicNodesCreatorBase
{
public:
    GeodesicNodesCreator4(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                          const Velm::VCompressedRows<int>& vertexNeighbours);

protected:
    Velm::VCompressedRows<int> linkNodes(float radius, const QVector<int>& nodeVertices,
                                         const Velm::VCompressedRows<int>& vertexNodes,
                                         GeodesicWorkspace& workspace) const override;
};

} // namespace DeformationGraphRoutine
