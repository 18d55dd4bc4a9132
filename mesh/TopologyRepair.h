#pragma once
// Repairs the topology of an incoming base mesh: removes polygons that use a
// vertex (or texture coordinate) at two corners, splits non-manifold edges
// and vertices so that every vertex carries a single fan, does the same for
// the texture coordinates, and drops values no corner references. The report
// names the faulty elements in the numbering of the mesh as it came in.
//
// Contract: checkAndRepairTopology validates its arrays before it changes
// anything: inconsistent polygonStarts / polygonSizes, per-polygon arrays of
// the wrong length, or indices outside their arrays make it return false with
// a message, every array and report output untouched. A mesh without texture
// coordinates is treated as having no texture indices. Linear in the corner
// count apart from edge hashing. No state; callable from any thread.

#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include "mesh/ManifoldCheck.h"

namespace GeometryStack2 {

// Per-corner ids after joining corners across manifold twin edges; corners of
// one value not chained that way get different ids. Ids follow the ascending
// order of each set's root corner.
void uniteCornersAcrossEdges(const QVector<EdgeTwin>& records, const QVector<int>& cornerValues,
                             const QVector<int>& polygonStarts, const QVector<int>& cornerPolygons, QVector<int>& ids,
                             int& count);
QVector<int> splitNonManifoldCorners(const QVector<int>& cornerValues, const QVector<int>& polygonStarts,
                                     const QVector<EdgeTwin>& records, int& count);
QVector<int> splitNonManifold(const QVector<int>& cornerValues, const QVector<int>& polygonStarts, int& count);

// Removes the flagged polygons and every vertex and texture coordinate only
// they used; the kept ones keep their relative order.
void removePolygons(const QVector<bool>& mask, QVector<int>& polygonStarts, QVector<int>& polygonSizes,
                    QVector<int>& polygonVertexIndices, QVector<QVector3D>& vertices,
                    QVector<int>& polygonTexCoordIndices, QVector<QVector2D>& texCoords, QVector<int>& polygroupIndices,
                    QVector<int>& materialIndices);

} // namespace GeometryStack2

namespace Velm {

// count new values; each takes the value its first corner addressed.
QVector<QVector3D> remapValues(const QVector<int>& cornerValues, const QVector<QVector3D>& values,
                               const QVector<int>& ids, int count);
QVector<QVector2D> remapValues(const QVector<int>& cornerValues, const QVector<QVector2D>& values,
                               const QVector<int>& ids, int count);

} // namespace Velm

// Repairs the arrays in place and fills the six report outputs (in the
// input's numbering). Returns false with message set (when given) and nothing
// changed when the arrays are inconsistent; see the contract above.
bool checkAndRepairTopology(QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygonVertexIndices,
                            QVector<QVector3D>& vertices, QVector<int>& polygonTexCoordIndices,
                            QVector<QVector2D>& texCoords, QVector<int>& polygroupIndices,
                            QVector<int>& materialIndices, QVector<bool>& invalidPolygons,
                            QVector<bool>& invalidTexturePolygons, QVector<int>& nonManifoldEdgeCorners,
                            QVector<int>& nonManifoldTextureEdgeCorners, QVector<int>& nonManifoldVertices,
                            QVector<int>& nonManifoldTexCoords, QString* message = nullptr);
