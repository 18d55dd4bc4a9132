/*
 * Runs the fixed sequence for one level: sample nodes, compute influences and positions, then call
 * the derived class's linkNodes on the results. A single workspace, sized to the mesh, passes
 * through these steps one after another.
 */
#include "wrapping/GeodesicNodesCreatorBase.h"

#include "services/threads/CancelToken.h"
#include "wrapping/GeodesicNodeSampling.h"
#include "wrapping/GeodesicPropagation.h"
#include "wrapping/TriangleHalfEdgeMesh.h"

namespace DeformationGraphRoutine {

GeodesicNodesCreatorBase::GeodesicNodesCreatorBase(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                                                   const Velm::VCompressedRows<int>& vertexNeighbours)
    : nNodesToUse(nNodesToUse), mesh(mesh), vertexNeighbours(vertexNeighbours)
{}

void GeodesicNodesCreatorBase::create(float radius, QVector<QVector3D>& nodePositions,
                                      Velm::VCompressedRows<int>& vertexNodes,
                                      Velm::VCompressedRows<float>& vertexWeights,
                                      Velm::VCompressedRows<int>& nodeGraph, Notifier::AbstractNotifier* nodeNotifier,
                                      Notifier::AbstractNotifier* weightNotifier, const Velm::CancelToken& cancel)
{
    // Built per call from the current vertex count, so no propagation state carries over between
    // calls. The mesh pointer must not be null.
    GeodesicWorkspace workspace(mesh->vertexCount());
    const QVector<int> nodeVertices =
        sampleGeodesicLevel(*mesh, nNodesToUse, radius, workspace, nodePositions, vertexNodes, vertexWeights,
                            nodeNotifier, weightNotifier, cancel);
    // A level cut short is not to be used: its links would be work for nothing.
    if (cancel.isCancelled()) {
        // Replaces any graph the caller passed in, so links of an earlier level do not remain
        // beside the new tables.
        nodeGraph = Velm::VCompressedRows<int>();
        return;
    }
    nodeGraph = linkNodes(radius, nodeVertices, vertexNodes, workspace);
}

} // namespace DeformationGraphRoutine
