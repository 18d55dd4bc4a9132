#pragma once
// Common part of the geodesic node samplers: samples the nodes of a level on
// the half-edge mesh, computes the influences and node positions, and leaves
// the node links to the concrete sampler.
//
// Contract: the mesh is not owned and must outlive the creator; the vertex
// neighbour rows (one row per vertex, may be empty when a sampler does not
// read them) are copied. create may be called any number of times; its
// working buffers live for one call. One thread at a time calls create, which
// may use several threads internally.

#include "mesh/VCompressedRows.h"
#include "wrapping/NodesCreator.h"

namespace DeformationGraphRoutine {

class TriangleHalfEdgeMesh;
struct GeodesicWorkspace;

class GeodesicNodesCreatorBase : public NodesCreator
{
public:
    void create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier,
                const Velm::CancelToken& cancel) final;

protected:
    GeodesicNodesCreatorBase(int nNodesToUse, TriangleHalfEdgeMesh* mesh,
                             const Velm::VCompressedRows<int>& vertexNeighbours);

    // The node graph of a level whose nodes and influences are built.
    virtual Velm::VCompressedRows<int> linkNodes(float radius, const QVector<int>& nodeVertices,
                                                 const Velm::VCompressedRows<int>& vertexNodes,
                                                 GeodesicWorkspace& workspace) const = 0;

    int nNodesToUse;
    TriangleHalfEdgeMesh* mesh;
    Velm::VCompressedRows<int> vertexNeighbours;
};

} // namespace DeformationGraphRoutine
