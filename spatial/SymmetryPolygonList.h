#pragma once
// Polygon lists for the topological symmetry search: polygon i holds its
// corners as vertex numbers (vertex index + 1, so that 0 can mark a free
// slot), in the mesh's corner order. Positions play no part.
//
// Contract: free functions without state, callable from any thread. Offsets
// and indices are read only inside their arrays: a polygon whose corner range
// leaves the index array comes out empty, and an index that has no vertex
// number (negative, or too large to add 1) comes out as 0, which the search
// refuses (see TopologicalSymmetry.h).

#include "services/threads/CancelToken.h"

#include <QString>
#include <QVector>

namespace GeometryStack2 {
class GeomStack;
}

namespace TopologicalSymmetry {

// One entry per polygon (polygonStarts.size() - 1 of them; none for fewer
// than two offsets); a polygon with no corners gives an empty entry.
QVector<QVector<int>> oneBasedPolygons(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices);
QVector<QVector<int>> oneBasedPolygons(const GeometryStack2::GeomStack& mesh);
// The same into polygons, reading cancel every few thousand polygons
// (Velm::cancelReadStride): false once it reads true, polygons then partly
// filled.
bool oneBasedPolygons(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices,
                      const Velm::CancelToken& cancel, QVector<QVector<int>>& polygons);

// True when the offsets never decrease and stay inside the corner array and
// every corner index is a vertex index that has a vertex number. Fewer than
// two offsets (no polygons) are valid.
bool polygonArraysAreValid(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices);

// True when every corner names a vertex (number >= 1).
bool hasOnlyVertexNumbers(const QVector<QVector<int>>& polygons);

// Debug text: one line per polygon, "[1 2 3]\n"; an empty polygon gives "[\n".
QString polygonListText(const QVector<QVector<int>>& polygons);

} // namespace TopologicalSymmetry
