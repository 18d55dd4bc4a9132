#include "wrapping/GeodesicNodesCreator.h"

#include "wrapping/GeodesicNodeSampling.h"
#include "wrapping/GeodesicPropagation.h"
#include "wrapping/TriangleHalfEdgeMesh.h"

namespace DeformationGraphRoutine {

GeodesicNodesCreator::GeodesicNodesCreator(int nNodesToUse, TriangleHalfEdgeMesh* mesh)
    : nNodesToUse(nNodesToUse), mesh(mesh)
{
}

void GeodesicNodesCreator::create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                   Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                   Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier)
{
    GeodesicWorkspace workspace(mesh->vertexCount());
    const QVector<int> nodeVertices = sampleGeodesicLevel(*mesh, nNodesToUse, radius, workspace, nodePositions,
                                                          vertexNodes, vertexWeights, nodeNotifier, weightNotifier);
    nodeGraph = buildNodeGraphSharedVertices(vertexNodes, nodeVertices.size());
}

} // namespace DeformationGraphRoutine
