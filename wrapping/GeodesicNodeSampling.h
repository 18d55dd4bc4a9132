#pragma once
// The steps of geodesic deformation-graph sampling on a half-edge mesh, as
// plain functions over caller-owned data: node sampling at a radius, the
// nearest nodes and weights of every vertex, and the node links.
//
// Contract: every function is called from one thread and uses the given
// workspace for its propagations (one workspace per calling thread);
// computeInfluences spreads its independent per-vertex propagations over
// OpenMP threads with workspaces of their own and still reports progress on
// the calling thread, in vertex order. Results do not depend on the number of
// threads. Distances are measured along the surface. A vertex whose propagation meets no node keeps
// an empty row in the influence tables (verticesWithoutNodes lists them); a
// row whose weights all come out 0 gets equal weights instead, so every
// non-empty row sums to 1. sampleNodes and computeInfluences read cancel
// before every node and every vertex and stop once it reads true;
// what they then return is not to be used (computeInfluences gives every
// vertex an empty row), and sampleGeodesicLevel starts no phase after it.

#include "mesh/VCompressedRows.h"
#include "services/threads/CancelToken.h"
#include "wrapping/DeformationGraphLevels.h"

#include <QVector3D>
#include <QVector>

namespace Notifier {
class AbstractNotifier;
}

namespace DeformationGraphRoutine {

class TriangleHalfEdgeMesh;
struct GeodesicWorkspace;

// Vertices in index order; each vertex no earlier node covers becomes a node
// and covers every vertex within radius (equal counts as covered). Reports
// start(V), progress(v) for every new node vertex v, finish.
QVector<int> sampleNodes(const TriangleHalfEdgeMesh& mesh, float radius, GeodesicWorkspace& workspace,
                         Notifier::AbstractNotifier* nodeNotifier,
                         const Velm::CancelToken& cancel = Velm::CancelToken());

// V entries: the node index of each node vertex, -1 elsewhere.
QVector<int> nodeIndexOfVertex(const QVector<int>& nodeVertices, int vertexCount);

// Per vertex its (at most) nNodesToUse geodesically nearest nodes, nearest
// first, and their weights from influenceWeight against the distance of the
// next node met (or of the farthest one collected). Reports start(2V),
// progress(j) then progress(V + j) for every vertex j, finish.
void computeInfluences(const QVector<int>& nodeIndexOfVertex, const TriangleHalfEdgeMesh& mesh, int nNodesToUse,
                       GeodesicWorkspace& workspace, Velm::VCompressedRows<int>& vertexNodes,
                       Velm::VCompressedRows<float>& vertexWeights, Notifier::AbstractNotifier* weightNotifier,
                       const Velm::CancelToken& cancel = Velm::CancelToken());

// (1 - d²/dmax²)³ where positive, else 0 (also for NaN).
float influenceWeight(float d, float dmax);

// Every ordered pair of different positions in each vertex row: nodes that
// influence a common vertex, both orders, sorted, each pair once.
NodePairList sharedVertexNodePairs(const Velm::VCompressedRows<int>& vertexNodes);

// The node graph of the wrapping: nodes are linked when they influence a
// common vertex, or when one influences a mesh neighbour of a vertex within
// radius of the other's vertex (that vertex included). One row per node,
// ascending, symmetric, never the node itself.
Velm::VCompressedRows<int> buildNodeGraph(const TriangleHalfEdgeMesh& mesh, const QVector<int>& nodeVertices,
                                          const Velm::VCompressedRows<int>& vertexNodes,
                                          const Velm::VCompressedRows<int>& vertexNeighbours, float radius,
                                          GeodesicWorkspace& workspace);

// Steps shared by the geodesic node creators: samples the nodes at radius,
// fills the influence tables and the node positions, and returns the node
// vertices.
QVector<int> sampleGeodesicLevel(const TriangleHalfEdgeMesh& mesh, int nNodesToUse, float radius,
                                 GeodesicWorkspace& workspace, QVector<QVector3D>& nodePositions,
                                 Velm::VCompressedRows<int>& vertexNodes, Velm::VCompressedRows<float>& vertexWeights,
                                 Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier,
                                 const Velm::CancelToken& cancel = Velm::CancelToken());

// Node graph of nodes linked when they influence a common vertex.
Velm::VCompressedRows<int> buildNodeGraphSharedVertices(const Velm::VCompressedRows<int>& vertexNodes, int nodeCount);
// The shared-vertex links plus links between the nodes of mesh-adjacent
// vertices.
Velm::VCompressedRows<int> buildNodeGraphAdjacentInfluences(const Velm::VCompressedRows<int>& vertexNodes,
                                                            const Velm::VCompressedRows<int>& vertexNeighbours,
                                                            int nodeCount);
// The shared-vertex links plus links between nodes whose vertices are mesh
// neighbours.
Velm::VCompressedRows<int> buildNodeGraphAdjacentNodes(const Velm::VCompressedRows<int>& vertexNodes,
                                                       const Velm::VCompressedRows<int>& vertexNeighbours,
                                                       const QVector<int>& nodeVertices);
// buildNodeGraphSharedVertices level by level.
QVector<Velm::VCompressedRows<int>> buildNodeGraphLevels(const QVector<Velm::VCompressedRows<int>>& vertexNodes,
                                                         const QVector<int>& nodeCounts);

} // namespace DeformationGraphRoutine
