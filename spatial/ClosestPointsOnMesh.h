#pragma once
// Closest points on a triangle mesh: for each query point the nearest point
// of the surface as a point on a triangle (triangle index and the weights of
// corners 0 and 1). The mesh is a vertex array and a flat list of three
// vertex indices per triangle.
//
// Threads: free functions without shared state; closestPointsOnMesh builds
// its hierarchy with omp_get_max_threads() threads and queries on the
// calling thread. Failure: a query point with no finite triangle in reach (an
// empty mesh, a NaN query) answers the default point (triangle -1).

#include "mesh/VPointOnTriangle.h"

#include <QVector3D>
#include <QVector>

namespace SBVH {

class SBVHBox;
class SBVHTree;

// The point of triangle (a, b, c) nearest to p (Voronoi regions of corners,
// then edges, then the face). A triangle without area answers the nearest
// point of the segment its corners span.
QVector3D closestPointOnTriangle(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& p);

// Weights (u, v, w) of corners a, b, c for a point q on the triangle. A
// triangle too thin to resolve gives the weights of q on its longest edge
// (all on a when the corners coincide), so the result is always finite.
QVector3D closestPointWeights(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& q);

// Extends below and above by the parts of the triangle on either side of the
// plane coordinate[axis] = position.
void clipTriangle(const QVector3D triangle[3], int axis, float position, SBVHBox& below, SBVHBox& above);

// The leaf size closestPointsOnMesh builds with.
extern const int kClosestPointsLeafSize;

QVector<Velm::VPointOnTriangle> closestPointsOnMesh(const QVector<QVector3D>& queryPoints,
                                                    const QVector<QVector3D>& vertices,
                                                    const QVector<int>& triangleIndices);
QVector<Velm::VPointOnTriangle> closestPointsOnTree(const QVector<QVector3D>& queryPoints, const SBVHTree& tree);

} // namespace SBVH
