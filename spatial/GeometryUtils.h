#pragma once
// Small vector geometry over Qt's vector and matrix types, for meshes given
// as a vertex array and a flat list of three vertex indices per triangle (or
// polygon corner lists with start offsets).
//
// Contract: free functions without state, callable from any thread; single
// precision unless stated. Indices are not range-checked. Failure is reported
// only through the boolean results; pointer outputs are required unless noted.

#include <QMatrix4x4>
#include <QQuaternion>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

// Mean length of the triangle edges, shared edges counted twice; 0 for a
// list without triangles.
double averageEdgeLength(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices);

// One unit normal per vertex: the unweighted sum of the unit normals of the
// corners it is used at, (P1 - P0) x (P2 - P0) being the front; (0, 0, 1) for
// a vertex used by no (non-degenerate) triangle.
QVector<QVector3D> computeVertexNormals(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices);
// The same over polygons; polygonStarts may or may not carry the closing
// entry (a trailing entry equal to the corner total adds an empty polygon).
QVector<QVector3D> computePolygonVertexNormals(const QVector<QVector3D>& vertices,
                                               const QVector<int>& polygonVertexIndices,
                                               const QVector<int>& polygonStarts);

// Weights of the point's projection onto the triangle's plane, not clamped.
// A triangle without area gives non-finite weights.
void barycentricCoordinates(QVector3D point, QVector3D a, QVector3D b, QVector3D c, float* wa, float* wb, float* wc);
void barycentricCoordinatesInTriangle(QVector3D point, const QVector<QVector3D>& corners, float* wa, float* wb,
                                      float* wc);
void barycentricCoordinates2D(QVector2D a, QVector2D b, QVector2D c, QVector2D point, double* wa, double* wb,
                              double* wc);

QVector<float> triangleAreas(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices);

// Relative frequencies over binCount equal bins between the least and the
// greatest value (the greatest falls into the last bin). Values without
// spread all fall into bin 0; binCount 0 gives an empty result.
QVector<float> normalizedHistogram(const QVector<float>& values, int binCount);

// Affine: the fourth component of matrix x (p, 1) is dropped, not divided by.
void transformPointsInPlace(const QMatrix4x4& matrix, QVector<QVector3D>& points);
QVector<QVector3D> transformedPoints(const QMatrix4x4& matrix, const QVector<QVector3D>& points);

// 3x3 matrices are nine doubles, row-major. invert3x3 answers false for
// |det| < 1e-10 and then leaves the undivided adjugate in inverse;
// determinant may be null. solve3x3's ok may be null.
bool invert3x3(const double matrix[9], double inverse[9], double* determinant);
QVector3D multiply3x3(const double matrix[9], QVector3D v);
QVector3D solve3x3(const double matrix[9], QVector3D rhs, bool* ok);

// "QVector3D(x y z)", each in exponent form with 13 digits after the point.
QString vectorToString(QVector3D v);

// Reflections pass: the sign of the determinant is not tested.
bool hasOrthonormalColumns(const QMatrix4x4& matrix, float tolerance);
// The all-zero quaternion with ok false when the upper 3x3 block is not
// orthonormal; ok may be null.
QQuaternion rotationMatrixToQuaternion(const QMatrix4x4& matrix, bool* ok);
// Lengths of columns 0 to 2 as 4-vectors.
QVector3D columnLengths(const QMatrix4x4& matrix);
bool uniformScaleOf(const QMatrix4x4& matrix, float* scale);
// Translation, rotation and per-axis scale of translate x rotate x scale;
// false (nothing written) for a zero or negative scale or a non-rotation.
bool decomposeTransform(const QMatrix4x4& matrix, QVector3D* translation, QQuaternion* rotation, QVector3D* scale);
