#pragma once
// Is a mesh's topology a manifold: every edge used by at most two polygons
// running in opposite directions, and the polygons around every vertex one
// single fan. Works on either corner array (vertex or texture topology).
//
// Terms as in IndexUtils.h. EdgeTwin records come one per distinct edge in
// order of the edge's first use, with edgeKeys (smaller, larger end value)
// parallel to them.
//
// Contract: free functions over plain arrays, linear in the corner count
// (edges are grouped by a counting sort on their smaller end). isManifold validates its arrays first
// and answers false, with both lists left untouched, when polygonStarts is
// inconsistent or a value lies outside 0 .. vertexCount - 1; the inner
// functions trust their arguments. No state; callable from any thread.

#include "mesh/VCompressedRows.h"

#include <QPair>
#include <QVector>

namespace GeometryStack2 {

struct EdgeTwin
{
    // First corner (in polygon and corner order) whose edge this is.
    int corner = -1;
    // Corner of the second use when it runs the opposite way; -1 for none.
    int twinCorner = -1;
    // False once the edge is used a second time in the same direction or a
    // third time.
    bool manifold = true;
};

using EdgeKey = QPair<int, int>;

// The polygon owning every corner.
QVector<int> cornerPolygons(const QVector<int>& polygonStarts);
int nextCorner(int corner, const QVector<int>& polygonStarts, const QVector<int>& cornerPolygons);
inline int cornerValue(int corner, const QVector<int>& cornerValues)
{
    return cornerValues[corner];
}

void buildEdgeTwins(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, QVector<EdgeTwin>& records,
                    QVector<EdgeKey>& edgeKeys);
// Per vertex, the number of keys containing it (once for each end).
QVector<int> vertexEdgeCounts(const QVector<EdgeKey>& edgeKeys, int vertexCount);
// Row v: ascending indices of the records whose key contains v.
Velm::VCompressedRows<int> fillVertexEdges(const QVector<EdgeKey>& edgeKeys, const QVector<int>& counts);
Velm::VCompressedRows<int> buildVertexEdges(const QVector<EdgeKey>& edgeKeys, int vertexCount);

// The fan test: true when the polygons around vertex fall into more than one
// fan joined by manifold twin edges. False when the vertex has no polygon or
// touches a non-manifold edge (that is reported as an edge instead). The
// scratch vector holds one entry per polygon; the two scratch arrays at least
// as many entries as the longest vertex-to-polygon row.
bool isNonManifoldVertex(int vertex, const Velm::VCompressedRows<int>& vertexPolygons,
                         const Velm::VCompressedRows<int>& vertexEdges, const QVector<EdgeTwin>& records,
                         const QVector<int>& cornerPolygons, QVector<int>& scratch, int* parentScratch,
                         int* sizeScratch);
QVector<int> findNonManifoldVertices(const Velm::VCompressedRows<int>& vertexPolygons,
                                     const Velm::VCompressedRows<int>& vertexEdges, const QVector<EdgeTwin>& records,
                                     const QVector<int>& cornerPolygons, int polygonCount);
// Appends the first corner of every non-manifold edge, replaces
// nonManifoldVertices by the vertices failing the fan test; true when both
// are empty.
bool findNonManifold(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                     const QVector<EdgeTwin>& records, const QVector<EdgeKey>& edgeKeys, int vertexCount,
                     QVector<int>& nonManifoldEdgeCorners, QVector<int>& nonManifoldVertices);

} // namespace GeometryStack2

bool isManifold(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int vertexCount,
                QVector<int>& nonManifoldEdgeCorners, QVector<int>& nonManifoldVertices);
