#pragma once
// Polygon, corner and vertex functions over the flat index arrays of a mesh:
// fan triangulation, polygon selections turned into corner and vertex
// selections, per-corner normals, edge twins, boundaries and vertex
// neighbour rows.
//
// Terms: cornerValues is a per-corner index array, either
// polygonVertexIndices or polygonTexCoordIndices; "vertex" then means the
// element its values address and vertexCount (valueCount) that array's size.
// Polygon p owns the corners polygonStarts[p] .. polygonStarts[p+1] - 1; the
// next corner wraps around within its polygon; an edge's key is the ordered
// pair (smaller, larger) of its end values.
//
// Contract: pure functions returning new values; orders of results
// (triangles in polygon order, ascending rows) are part of the contract.
// Indices are not range-checked: an index outside its array is a caller error.
// Functions walking polygons do nothing when polygonStarts has fewer than two
// entries. No state; callable from any thread.

#include "mesh/VCompressedRows.h"

#include <QString>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {

// Entry check for corner arrays from outside: polygonStarts starts at 0, never
// decreases and ends at cornerValues.size(), and every value lies in
// 0 .. valueCount - 1. On failure message (when given) says what is wrong.
bool validateCornerArrays(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int valueCount,
                          QString* message = nullptr);

// Sum over polygons of (corner count - 2); 0 without polygons.
int countTriangles(const QVector<int>& polygonStarts);
// Fan triangles (c0, ck, ck+1) of every polygon of three or more corners;
// trianglePolygons (optional) is replaced by the polygon of every triangle.
QVector<int> triangulatePolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                 QVector<int>* trianglePolygons = nullptr);
// 0, 3, ..., 3n: the polygonStarts of n triangles.
QVector<int> triangleStarts(int n);
// 0 .. corner total - 1.
QVector<int> cornerIdentityIndices(const QVector<int>& polygonStarts);
QVector<int> polygonSizesFromStarts(const QVector<int>& polygonStarts);
// Number of corners whose value is v, for every v.
QVector<int> vertexCornerCounts(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int vertexCount);

QVector<bool> polygonListToCornerMask(const QVector<int>& polygonStarts, const QVector<int>& polygonList, bool value);
// Ascending corners of the listed polygons, each once.
QVector<int> cornersOfPolygons(const QVector<int>& polygonStarts, const QVector<int>& polygonList);
// vertexCount flags, true at every vertex of a listed polygon.
QVector<bool> polygonListToVertexMask(const QVector<int>& polygonList, const QVector<int>& polygonStarts,
                                      const QVector<int>& cornerValues, int vertexCount);
// vertexCount flags holding !value, value at every vertex of a listed polygon.
QVector<bool> polygonListToVertexMask(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                      int vertexCount, const QVector<int>& polygonList, bool value);
// Ascending vertices of the listed polygons, each once.
QVector<int> verticesOfPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int vertexCount,
                                const QVector<int>& polygonList);
QVector<bool> polygonMaskToVertexMask(const QVector<bool>& polygonMask, const QVector<int>& cornerValues,
                                      const QVector<int>& polygonStarts, int vertexCount);
// Vertices all of whose corners lie in flagged polygons.
QVector<bool> polygonMaskToInnerVertexMask(const QVector<bool>& polygonMask, const QVector<int>& cornerValues,
                                           const QVector<int>& polygonStarts, int vertexCount);
// Polygons that use one value at two or more corners, adjacent or not.
QVector<bool> findPolygonsWithRepeatedVertices(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                               int valueCount);

// Unit normal of a x b computed in double; zero for (nearly) parallel edges.
QVector3D computeFaceNormal(QVector3D a, QVector3D b);
// One normal per corner from its two edges; zero for degenerate corners.
QVector<QVector3D> computeCornerNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                                        const QVector<int>& polygonStarts);
// The same for polygons firstPolygon to endPolygon - 1 only: one normal per corner of
// theirs, polygonStarts[firstPolygon] to polygonStarts[endPolygon] - 1, in corner order.
QVector<QVector3D> computeCornerNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                                        const QVector<int>& polygonStarts, int firstPolygon, int endPolygon);

// Per corner, the corner of another use of the same edge, -1 for none. With
// pairsOnly an edge links only its first two uses; otherwise every later use
// points at the first, and the first at the second.
QVector<int> cornerTwins(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, bool pairsOnly);
// Ascending corners whose edge is used once.
QVector<int> boundaryCorners(const QVector<int>& cornerValues, const QVector<int>& polygonStarts);
// Vertices on an edge without a pair partner (boundary or over-used edges).
QVector<bool> boundaryVertexMask(int vertexCount, const QVector<int>& cornerValues, const QVector<int>& polygonStarts);
// Row v: the distinct vertices sharing an edge with v, ascending. A corner
// edge from a vertex to itself (a repeated adjacent corner) is ignored, so no
// vertex lists itself.
Velm::VCompressedRows<int> buildVertexNeighbours(const QVector<int>& polygonVertexIndices,
                                                 const QVector<int>& polygonStarts, int vertexCount);

} // namespace GeometryStack2
