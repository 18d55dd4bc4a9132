#pragma once
// Mirror symmetry of a polygon mesh found from its connectivity alone, so it
// also serves a mesh whose halves no longer mirror each other in space (a
// posed or asymmetric sculpt). The search guesses the mirror partner of a
// root vertex (candidate paths, nearest first), walks the mesh from the
// guess's first edge and, in step, the mesh with every face reversed from
// its last edge, and takes the first guess whose walks agree to the end with
// every edge between paired vertices mapped onto an edge.
//
// Result symmetricPairs: empty when no symmetry was found, else two lists of
// equal length: list 0 holds every vertex number (vertex index + 1) of the
// start vertex's piece in walk order, list 1 the partner of each; vertices on
// the plane of symmetry are their own partners.
//
// Contract: free functions, run on the detection worker's thread; progress
// goes through the notify functions ("Detecting symmetry..."). The answer is
// a SearchOutcome with the pairs only for Found. NotFound with an empty
// result: no symmetry, a start vertex outside the mesh or used by no polygon,
// or polygon arrays naming no vertex (negative index, damaged offsets). A
// mesh without symmetry is answered after every candidate of both phases has
// failed.
//
// Cancelling: SearchControl::cancel is read by every stage: inside the builds
// of the neighbour table and of both topologies, the joined-faces test and the
// rounds of the vertex classes every few thousand elements
// (Velm::cancelReadStride), before every candidate and every few thousand
// steps of a walk. Once it reads true the search answers Cancelled with no
// pairs, and no further stage, candidate, phase or walk starts.

#include "services/threads/CancelToken.h"

#include <QVector3D>
#include <QVector>

#include <functional>

namespace GeometryStack2 {
class GeomStack;
}

namespace TopologicalSymmetry {

class FaceRingWalker;
class HalfEdgeTopology;
class VertexNeighbourTable;

enum class SearchOutcome
{
    Found,
    NotFound,
    Cancelled
};

// What a search reads and tells beside the mesh: the run's stop request, and
// whoever hears of every candidate tried (a search may try thousands; empty
// for nobody).
struct SearchControl
{
    Velm::CancelToken cancel;
    std::function<void()> candidateTried;
};

// Polygon arrays with polygonStarts.size() - 1 polygons; startVertex is a vertex number.
SearchOutcome detectTopologicalSymmetry(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices,
                                        int startVertex, QVector<QVector<int>>& symmetricPairs,
                                        const SearchControl& control = SearchControl());
// True when a symmetry was found (a search nobody cancels).
bool detectTopologicalSymmetryInMesh(const GeometryStack2::GeomStack& mesh, int startVertex,
                                     QVector<QVector<int>>& symmetricPairs);
// Phase 1 searches from each neighbour of the start vertex, guessing partners
// within two edges; phase 2 (only when phase 1 failed) from the start vertex,
// guessing every reachable vertex. Wrong guesses are cut short by vertex
// classes (SymmetryVertexClasses.h) where the mesh allows it; switching that
// off changes only the time taken, never the result.
SearchOutcome detectTopologicalSymmetryInPolygons(const QVector<QVector<int>>& polygons, int startVertex,
                                                  QVector<QVector<int>>& symmetricPairs,
                                                  bool pruneByVertexClasses = true,
                                                  const SearchControl& control = SearchControl());

// One search; depthLimit 0 means none (and caches the walks from the root).
// vertexClasses (optional, see SymmetryVertexClasses.h) lets a guess fail at
// the first pair of vertices of different classes; it never changes which
// guess succeeds.
SearchOutcome searchSymmetryFromRoot(int root, const VertexNeighbourTable& table, const HalfEdgeTopology& topology,
                                     const HalfEdgeTopology& mirror, QVector<QVector<int>>& symmetricPairs,
                                     int depthLimit, const QVector<int>* vertexClasses = nullptr,
                                     const SearchControl& control = SearchControl());

// Walks first from (path[0], path[1]) and second from (path[n-1], path[n-2])
// in step; Found when both end together and every edge between vertices
// paired so far maps onto an edge, else NotFound (also for a path shorter
// than two), and Cancelled once a read of cancel (every few thousand steps)
// finds it set.
SearchOutcome walkInLockstep(const QVector<int>& path, const VertexNeighbourTable& table, FaceRingWalker& first,
                             FaceRingWalker& second, QVector<int>& firstList, QVector<int>& secondList,
                             const QVector<int>* vertexClasses = nullptr,
                             const Velm::CancelToken& cancel = Velm::CancelToken());

// Vertex number of the first position nearest to the centre of the bounding
// box; 1 for no positions.
int vertexNearestToBoxCentre(const QVector<QVector3D>& positions);
int vertexNearestToBoxCentre(const GeometryStack2::GeomStack& mesh);

} // namespace TopologicalSymmetry
