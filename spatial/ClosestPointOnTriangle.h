#pragma once
// The point of a triangle (interior or boundary) nearest to a given point,
// built from the projection onto the triangle's plane and the edge whose
// sector holds the projection; the sectors are bounded by the lines through
// each corner along its outward angle bisector.
//
// Contract: free functions without state, callable from any thread; corners
// holds at least three points (fewer give the point back unchanged). A
// triangle without area gives non-finite results, which callers comparing
// distances must treat as "no answer".

#include <QVector3D>
#include <QVector>

QVector3D closestPointOnTriangle(QVector3D point, const QVector<QVector3D>& corners);
QVector3D projectOntoTrianglePlane(QVector3D point, const QVector<QVector3D>& corners);
// Appends the two corners of the edge whose sector holds the (in-plane) point
// and tells whether the point lies on the triangle's side of that edge or on
// it; false with nothing appended when no sector holds the point (the common
// point of the bisector lines, a triangle without area, non-finite values).
bool edgeFacingPoint(QVector3D point, const QVector<QVector3D>& corners, QVector<QVector3D>& edge);
// The point of the segment edge[0] .. edge[1] nearest to point.
QVector3D closestPointOnEdge(QVector3D point, const QVector<QVector3D>& edge);
