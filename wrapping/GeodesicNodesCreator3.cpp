#include "wrapping/GeodesicNodesCreator3.h"

#include "wrapping/GeodesicNodeSampling.h"
#include "wrapping/GeodesicPropagation.h"
#include "wrapping/TriangleHalfEdgeMesh.h"

namespace DeformationGraphRoutine {

GeodesicNodesCreator3::GeodesicNodesCreator3(int nNodesToUse, TriangleHalfEdgeMesh* mesh, const Velm::VCompressedRows<int>& vertexNeighbours)
    : nNodesToUse(nNodesToUse), mesh(mesh), vertexNeighbours(vertexNeighbours)
{
}

void GeodesicNodesCreator3::create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                   Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                   Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier)
{
    GeodesicWorkspace workspace(mesh->vertexCount());
    const QVector<int> nodeVertices = sampleGeodesicLevel(*mesh, nNodesToUse, radius, workspace, nodePositions,
                                                          vertexNodes, vertexWeights, nodeNotifier, weightNotifier);
    nodeGraph = buildNodeGraphAdjacentNodes(vertexNodes, vertexNeighbours, nodeVertices);
}

} // namespace DeformationGraphRoutine
