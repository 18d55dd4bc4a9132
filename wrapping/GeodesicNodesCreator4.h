#pragma once
// The node sampler of the wrapping: builds one deformation-graph level on the
// base mesh with geodesic distances. Nodes are vertices taken in index order,
// each covering every vertex within the radius along the surface; every vertex
// is driven by its nNodesToUse geodesically nearest nodes; nodes are linked
// when they share a vertex or when one reaches a mesh neighbour of a vertex
// within the radius of the other.
//
// Contract: the mesh is not owned and must outlive the creator; the vertex
// neighbour rows (one row per vertex) are copied. create may be called any
// number of times; its working buffers live for one call. One thread at a
// time. A vertex whose propagation meets no node (only possible on
// non-manifold input or with nNodesToUse 0) keeps an empty row.

#include "mesh/VCompressedRows.h"
#include "wrapping/NodesCreator.h"

namespace DeformationGraphRoutine {

class TriangleHalfEdgeMesh;

class GeodesicNodesCreator4 : public NodesCreator
{
public:
    GeodesicNodesCreator4(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                          const Velm::VCompressedRows<int>& vertexNeighbours);

    void create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier) override;

private:
    int nNodesToUse;
    TriangleHalfEdgeMesh* mesh;
    Velm::VCompressedRows<int> vertexNeighbours;
};

} // namespace DeformationGraphRoutine
