/*
 * Projects the point onto the triangle's plane, picks the edge whose sector holds the projection,
 * and returns either the projection or its nearest point on that edge. Each step takes the normal
 * from the corner order, so either winding works. The edge list has to start empty, because
 * edgeFacingPoint appends to it and closestPointOnEdge reads entries 0 and 1.
 */
#include "spatial/ClosestPointOnTriangle.h"

QVector3D projectOntoTrianglePlane(QVector3D point, const QVector<QVector3D>& corners)
{
    if (corners.size() < 3)
        return point;
    const QVector3D n = QVector3D::crossProduct(corners[1] - corners[0], corners[2] - corners[0]);
    // For corners (0,0,0), (2,0,0), (0,2,0) and point (1,1,3), n is (0,0,4) and the signed
    // distance 12 / 4 = 3, which gives (1,1,0).
    return point - n.normalized() * (QVector3D::dotProduct(n, point - corners[0]) / n.length());
}

bool edgeFacingPoint(QVector3D point, const QVector<QVector3D>& corners, QVector<QVector3D>& edge)
{
    if (corners.size() < 3)
        return false;
    const QVector3D& p0 = corners[0];
    const QVector3D& p1 = corners[1];
    const QVector3D& p2 = corners[2];
    const QVector3D b0 = (p0 - p2).normalized() + (p0 - p1).normalized();
    const QVector3D b1 = (p1 - p2).normalized() + (p1 - p0).normalized();
    const QVector3D b2 = (p2 - p1).normalized() + (p2 - p0).normalized();
    const QVector3D n = QVector3D::crossProduct(p1 - p0, p2 - p0);
    // Each flag tells whether the point lies counterclockwise of its corner's bisector line, seen
    // with n towards the viewer.
    const bool s0 = QVector3D::dotProduct(QVector3D::crossProduct(b0, point - p0), n) > 0.0f;
    const bool s1 = QVector3D::dotProduct(QVector3D::crossProduct(b1, point - p1), n) > 0.0f;
    const bool s2 = QVector3D::dotProduct(QVector3D::crossProduct(b2, point - p2), n) > 0.0f;

    QVector3D a;
    QVector3D b;
    // The flags form a ring of three, where a set flag followed by a clear one occurs at most
    // once, so the order of these tests does not matter. Three equal flags select no edge.
    if (s0 && !s1) {
        a = p0;
        b = p1;
    } else if (s1 && !s2) {
        a = p1;
        b = p2;
    } else if (s2 && !s0) {
        a = p2;
        b = p0;
    } else {
        return false;
    }
    edge.append(a);
    edge.append(b);
    return QVector3D::dotProduct(QVector3D::crossProduct(a - point, b - point), n) >= 0.0f;
}

QVector3D closestPointOnEdge(QVector3D point, const QVector<QVector3D>& edge)
{
    if (edge.size() < 2)
        return point;
    const QVector3D& a = edge[0];
    const QVector3D& b = edge[1];
    const QVector3D ab = b - a;
    // With a = (0,0,0), b = (4,0,0) and point (1,3,0) lambda is 4 / 16 = 0.25, giving (1,0,0).
    const float lambda = QVector3D::dotProduct(point - a, ab) / ab.lengthSquared();
    if (lambda < 0.0f)
        return a;
    if (lambda > 1.0f)
        return b;
    return a + lambda * ab;
}

QVector3D closestPointOnTriangle(QVector3D point, const QVector<QVector3D>& corners)
{
    if (corners.size() < 3)
        return point;
    const QVector3D projected = projectOntoTrianglePlane(point, corners);
    QVector<QVector3D> edge;
    const bool inside = edgeFacingPoint(projected, corners, edge);
    // No sector: the common point of the bisectors of a proper triangle lies
    // inside it, so the projection itself is the answer.
    if (inside || edge.isEmpty())
        return projected;
    return closestPointOnEdge(projected, edge);
}
