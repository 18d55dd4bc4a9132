#pragma once
// Mesh data moved between spaces and into the forms the viewport uploads:
// point and normal transforms, uniform scaling, the polygroup hue palette,
// and the float and index lists of polygroup colours, wireframe edges and
// selection highlights.
//
// Numberings of the GL lists: edge entries are two per polygon corner,
// polygon after polygon (entries 2c and 2c + 1 belong to corner c); triangle
// corners are three per fan triangle in triangle order.
//
// Contract: pure functions returning new arrays, except the InPlace forms.
// Identity matrices short-cut: nothing is touched or copied. Indices are not
// range-checked. No state; callable from any thread.

#include <QColor>
#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {

class GeomStack;

void transformPointsInPlace(const QMatrix4x4& m, QVector<QVector3D>& points);
QVector<QVector3D> transformPoints(const QMatrix4x4& m, const QVector<QVector3D>& points);
// Normals go through the inverse transpose and come out unit length.
void transformNormalsInPlace(const QMatrix4x4& m, QVector<QVector3D>& normals);
QVector<QVector3D> transformNormals(const QMatrix4x4& m, const QVector<QVector3D>& normals);
// Inverse transpose applied to one direction; not normalised.
QVector3D transformNormal(const QVector3D& n, const QMatrix4x4& m);
void scalePointsInPlace(double factor, QVector<QVector3D>& points);
QVector<QVector3D> scalePoints(double factor, const QVector<QVector3D>& points);

// base, then count - 1 colours of hue i / count with base's saturation,
// lightness and alpha; {base} for count <= 1.
QVector<QColor> makeHuePalette(int count, const QColor& base);
QVector3D colorToVector3D(const QColor& c);
float byteToFloat(quint8 value);
int negate(int value);

// Three copies per triangle of its polygon's value, as floats.
QVector<float> expandPolygonValuesToCorners(const QVector<int>& polygonValues,
                                            const QVector<int>& trianglePolygonIndices);
// Two vertex indices per corner (the corner's edge), as floats.
QVector<float> polygonEdgeVertexPairs(const QVector<int>& polygonVertexIndices, const QVector<int>& polygonStarts);
// 3t, 3t + 1, 3t + 2 for every triangle of a flagged polygon.
QVector<int> selectedTriangleCorners(const QVector<bool>& polygonMask, const QVector<int>& trianglePolygonIndices);
// The edge entries of every flagged polygon.
QVector<int> selectedEdgeCorners(const QVector<bool>& polygonMask, const QVector<int>& polygonStarts);
// Triangle-corner pairs of every polygon's outline edges (no fan diagonals).
// Polygons of fewer than three corners have no triangles and give no pairs.
QVector<int> polygonOutlineCornerPairs(const QVector<int>& polygonSizes);

// Sum of (size - 2) over all polygons.
int countTrianglesFromSizes(const QVector<int>& polygonSizes);
// 0, s0, s0 + s1, ... (no closing total).
QVector<int> polygonFirstCorners(const QVector<int>& polygonSizes);
// vertexCount flags, true at every vertex of a flagged polygon.
QVector<bool> polygonMaskToVertexMask(const GeomStack& mesh, const QVector<bool>& polygonMask);

} // namespace GeometryStack2
