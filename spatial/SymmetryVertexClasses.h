#pragma once
// Vertex classes that every symmetry of the connectivity preserves, so the
// topological symmetry search can drop a wrong guess at the first pair of
// vertices whose classes differ instead of walking on. On a near-regular mesh
// (a grid with one defect) almost every guess looks right locally and would
// otherwise walk far before failing.
//
// The classes come from colour refinement over the neighbour table: start
// from each vertex's number of neighbours, then repeatedly split classes by
// the multiset of the neighbours' classes until no class splits. A mapping
// that sends edges onto edges and is one-to-one on a whole connected piece
// keeps every class. The search only produces such mappings when every
// vertex's faces are joined through shared half-edge pairs (a manifold,
// consistently oriented piece); verticesHaveJoinedFaces() tells whether that
// holds, and only then may the classes be used to drop guesses.
//
// Contract: free functions without state, callable from any thread.

#include "services/threads/CancelToken.h"

#include <QVector>

namespace TopologicalSymmetry {

class HalfEdgeTopology;
class VertexNeighbourTable;

// One class per row of the table (row 0 included); self-neighbours ignored.
// The rounds stop when no class splits, or once the work reaches a fixed
// budget (a few hundred rounds on 100k vertices), or once cancel reads true
// (read every few thousand rows, Velm::cancelReadStride): the classes of the
// last whole round are then answered, coarser but still valid.
QVector<int> refineVertexClasses(const VertexNeighbourTable& table,
                                 const Velm::CancelToken& cancel = Velm::CancelToken());

// True when, for every vertex, all faces of the topology that use it are
// joined through twin half-edges, so that a walk from any of them reaches
// the whole connected piece of the neighbour table. False also once cancel
// reads true (every few thousand faces): the answer is then unknown, and
// false, which only keeps the classes from pruning, is the safe one.
bool verticesHaveJoinedFaces(const HalfEdgeTopology& topology, int rowCount,
                             const Velm::CancelToken& cancel = Velm::CancelToken());

} // namespace TopologicalSymmetry
