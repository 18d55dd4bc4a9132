#pragma once
// Which polygons hang together, and the sub-mesh made of chosen polygons:
// the vertex-to-polygon table, flood fills over polygons that share a vertex
// (or texture coordinate), component numbering, and polygon extraction with
// compacted, renumbered values.
//
// Terms as in IndexUtils.h. Two polygons are connected when they share a
// value at some corner (not necessarily an edge). Components are numbered in
// ascending order of their lowest polygon, so polygon 0 is in component 0.
//
// Contract: pure functions over plain arrays, linear in the corner count.
// The table handed to the fills must have been built over the same arrays.
// Indices are not range-checked here: the repair and the loaders validate
// what comes from outside. No state; callable from any thread.

#include "mesh/VCompressedRows.h"

#include <QVector2D>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {

// Row v: the polygons with a corner whose value is v, ascending; a polygon
// using v at k corners is listed k times.
Velm::VCompressedRows<int> buildVertexPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                               int vertexCount);
// As buildVertexPolygons, with the corner count of every value given.
Velm::VCompressedRows<int> fillVertexPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                              const QVector<int>& counts);

// Sets every polygon reachable from startPolygon to value in mask. With a
// non-empty allowedMask the fill does not enter polygons flagged false there
// (the start polygon is always taken).
void floodFillPolygons(int startPolygon, const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                       const Velm::VCompressedRows<int>& vertexPolygons, const QVector<bool>& allowedMask, bool value,
                       QVector<bool>& mask);
void floodFillPolygons(int startPolygon, const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                       const Velm::VCompressedRows<int>& vertexPolygons, bool value, QVector<bool>& mask);

int countPolygonComponents(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                           const Velm::VCompressedRows<int>& vertexPolygons);
// Component number of every polygon; componentCount (optional) receives the
// number of components.
QVector<int> computePolygonComponents(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                      const Velm::VCompressedRows<int>& vertexPolygons, int* componentCount);

} // namespace GeometryStack2

namespace Velm {

// The listed polygons (in list order, repeats kept) with the values they use,
// kept in ascending order of their old index and renumbered. Per-polygon
// arrays are the caller's to filter with the same list.
void extractPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                     const QVector<QVector3D>& values, const QVector<int>& polygonList, QVector<int>& newCornerValues,
                     QVector<int>& newPolygonStarts, QVector<QVector3D>& newValues);
void extractPolygons(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                     const QVector<QVector2D>& values, const QVector<int>& polygonList, QVector<int>& newCornerValues,
                     QVector<int>& newPolygonStarts, QVector<QVector2D>& newValues);

} // namespace Velm
