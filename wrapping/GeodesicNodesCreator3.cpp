/*
 * Supplies a node graph that extends the shared-vertex links with links between nodes sitting on
 * neighbouring vertices.
 */
#include "wrapping/GeodesicNodesCreator3.h"

#include "wrapping/GeodesicNodeSampling.h"

namespace DeformationGraphRoutine {

GeodesicNodesCreator3::GeodesicNodesCreator3(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                                             const Velm::VCompressedRows<int>& vertexNeighbours)
    : GeodesicNodesCreatorBase(nNodesToUse, mesh, vertexNeighbours)
{}

Velm::VCompressedRows<int> GeodesicNodesCreator3::linkNodes(float radius, const QVector<int>& nodeVertices,
                                                            const Velm::VCompressedRows<int>& vertexNodes,
                                                            GeodesicWorkspace& workspace) const
{
    Q_UNUSED(radius);
    Q_UNUSED(workspace);
    // Unlike the influences, nodeVertices gives where each node sits, which is what the adjacency
    // test needs.
    return buildNodeGraphAdjacentNodes(vertexNodes, vertexNeighbours, nodeVertices);
}

} // namespace DeformationGraphRoutine
