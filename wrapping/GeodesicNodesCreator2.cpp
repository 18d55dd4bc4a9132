/*
 * Supplies a node graph that also links nodes across mesh edges: two nodes are joined when they
 * influence the same vertex or neighbouring ones.
 */
#include "wrapping/GeodesicNodesCreator2.h"

#include "wrapping/GeodesicNodeSampling.h"

namespace DeformationGraphRoutine {

GeodesicNodesCreator2::GeodesicNodesCreator2(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                                             const Velm::VCompressedRows<int>& vertexNeighbours)
    : GeodesicNodesCreatorBase(nNodesToUse, mesh, vertexNeighbours)
{}

Velm::VCompressedRows<int> GeodesicNodesCreator2::linkNodes(float radius, const QVector<int>& nodeVertices,
                                                            const Velm::VCompressedRows<int>& vertexNodes,
                                                            GeodesicWorkspace& workspace) const
{
    Q_UNUSED(radius);
    Q_UNUSED(workspace);
    // The neighbour rows must cover each vertex that has an influence, since they are indexed by
    // vertex.
    return buildNodeGraphAdjacentInfluences(vertexNodes, vertexNeighbours, nodeVertices.size());
}

} // namespace DeformationGraphRoutine
