/*
 * Supplies the shared-vertex node graph to the common geodesic sampler, using only the influence
 * rows.
 */
#include "wrapping/GeodesicNodesCreator.h"

#include "wrapping/GeodesicNodeSampling.h"

namespace DeformationGraphRoutine {

// The neighbour rows stay empty because linkNodes here never reads them.
GeodesicNodesCreator::GeodesicNodesCreator(int nNodesToUse, TriangleHalfEdgeMesh* mesh)
    : GeodesicNodesCreatorBase(nNodesToUse, mesh, Velm::VCompressedRows<int>())
{}

Velm::VCompressedRows<int> GeodesicNodesCreator::linkNodes(float radius, const QVector<int>& nodeVertices,
                                                           const Velm::VCompressedRows<int>& vertexNodes,
                                                           GeodesicWorkspace& workspace) const
{
    Q_UNUSED(radius);
    Q_UNUSED(workspace);
    // The node count comes from nodeVertices, so a node without influences still gets a row.
    return buildNodeGraphSharedVertices(vertexNodes, nodeVertices.size());
}

} // namespace DeformationGraphRoutine
