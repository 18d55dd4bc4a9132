#pragma once
// The levels of the embedded deformation graph and the small operations on
// node graphs shared by the node samplers and the fit.
//
// A level is four items kept side by side: node positions (the rest position
// of each node, a base-mesh vertex), vertex nodes (per vertex the influencing
// nodes, nearest first), vertex weights (same row structure, each row summing
// to 1) and the node graph (per node its linked nodes, ascending, symmetric,
// never itself). A list of levels is four parallel lists, index 0 being the
// coarsest level (largest radius).
//
// Contract: plain functions over caller-owned data, run on the caller's thread.
// createDeformationGraphLevels reports to the optional callback and does not
// own it. A vertex whose vertex-nodes row is empty has no influencing node:
// callers keep such vertices at their rest position (verticesWithoutNodes
// lists them); nothing here indexes an empty row.

#include "mesh/VCompressedRows.h"
#include "services/threads/CancelToken.h"
#include "wrapping/InputCheck.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace DeformationGraphRoutine {

class NodesCreator;
class DeformationGraphCreatorUpdateCallback;

// Ordered set of node pairs (a, b); the value is always true.
using NodePairMap = QMap<QPair<int, int>, bool>;
// The same set as a list sorted by (a, b) with every pair once; the samplers
// build this form because it is far cheaper to fill than the map.
using NodePairList = QVector<QPair<int, int>>;

// Builds nLevels levels with radii rMin + i * (rMax - rMin) / nLevels, i from 0
// (rMin) upward, and stores them coarsest first. The largest radius stays below
// rMax. The level index reported through setLevel is the build index i, so
// progress runs from the finest level to the coarsest. cancel is
// read before each level and, through the creator, inside its loops: once it
// reads true the construction ends (finish is still reported) with no level
// at all, no further level or phase starts, and the call returns false.
bool createDeformationGraphLevels(NodesCreator& creator, float rMin, float rMax, int nLevels,
                                  QVector<QVector<QVector3D>>& nodePositions,
                                  QVector<Velm::VCompressedRows<int>>& vertexNodes,
                                  QVector<Velm::VCompressedRows<float>>& vertexWeights,
                                  QVector<Velm::VCompressedRows<int>>& nodeGraphs,
                                  DeformationGraphCreatorUpdateCallback* callback,
                                  const Velm::CancelToken& cancel = Velm::CancelToken());

// Radius of level k (0 coarsest) as createDeformationGraphLevels computes it.
float levelRadius(float rMin, float rMax, int nLevels, int level);

// rowCount rows; row a lists every b of a pair (a, b), ascending. Every first
// index must lie in 0 .. rowCount - 1.
Velm::VCompressedRows<int> nodePairsToRows(const NodePairMap& pairs, int rowCount);
// As above for a sorted list without repeats.
Velm::VCompressedRows<int> nodePairsToRows(const NodePairList& pairs, int rowCount);
// Sorts the pairs and drops repeats, giving the list form of a pair set.
void sortUniquePairs(NodePairList& pairs);

// Entry i = points[indices[i]]; indices must be valid.
QVector<QVector3D> gatherPoints(const QVector<QVector3D>& points, const QVector<int>& indices);

// True when every node is reachable from node 0; a graph without nodes counts
// as connected.
bool isNodeGraphConnected(const Velm::VCompressedRows<int>& graph);
// Connected components in the order of their smallest node, each in visiting
// order from that node.
QVector<QVector<int>> nodeGraphComponents(const Velm::VCompressedRows<int>& graph);

// Ascending list of the vertices with an empty vertex-nodes row.
QVector<int> verticesWithoutNodes(const Velm::VCompressedRows<int>& vertexNodes);

// Whether a base mesh can carry a deformation graph; refused with no vertices,
// a coordinate that is not finite, or zero size (all vertices at one point,
// which leaves no scale to normalise by).
Wrapping::InputCheck checkGraphBase(const QVector<QVector3D>& positions);

} // namespace DeformationGraphRoutine
