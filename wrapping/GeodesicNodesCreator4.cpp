/*
 * Supplies the node graph that depends on the sampling radius, by propagating once more from each
 * node's vertex.
 */
#include "wrapping/GeodesicNodesCreator4.h"

#include "wrapping/GeodesicNodeSampling.h"

namespace DeformationGraphRoutine {

GeodesicNodesCreator4::GeodesicNodesCreator4(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                                             const Velm::VCompressedRows<int>& vertexNeighbours)
    : GeodesicNodesCreatorBase(nNodesToUse, mesh, vertexNeighbours)
{}

Velm::VCompressedRows<int> GeodesicNodesCreator4::linkNodes(float radius, const QVector<int>& nodeVertices,
                                                            const Velm::VCompressedRows<int>& vertexNodes,
                                                            GeodesicWorkspace& workspace) const
{
    // The mesh, radius and workspace are all needed for these propagations, which reuse the
    // workspace after sampling and weighting are done with it.
    return buildNodeGraph(*mesh, nodeVertices, vertexNodes, vertexNeighbours, radius, workspace);
}

} // namespace DeformationGraphRoutine
