#pragma once
// A built closest-point hierarchy over one triangle mesh, with the mesh
// arrays it was built from (implicitly shared with the builder's).
//
// Ownership: owns its root. Threads: queries are const and may run on
// several threads at once. Failure: a query over a mesh without a finite
// triangle answers triangle -1.

#include "spatial/SBVHBox.h"

#include <QVector3D>
#include <QVector>

namespace SBVH {

class SBVHBuilder;
class SBVHNode;

class SBVHTree
{
public:
    // Runs builder.build() and takes the root.
    explicit SBVHTree(SBVHBuilder& builder);
    ~SBVHTree();
    SBVHTree(const SBVHTree&) = delete;
    SBVHTree& operator=(const SBVHTree&) = delete;

    // The nearest triangle and the nearest point on it; the first triangle
    // met wins a tie.
    int closestPoint(const QVector3D& point, QVector3D& closest) const;
    // As closestPoint, answering the weights (u, v, w) of corners 0, 1, 2 of
    // the triangle instead of the point; always finite for a found triangle.
    int closestPointBarycentric(const QVector3D& point, QVector3D& weights) const;
    QVector<int> trianglesInBox(const SBVHBox& box) const;

    int leafCount = 0;
    int nonLeafCount = 0;
    QVector<QVector3D> vertices;
    QVector<int> triangleIndices;
    SBVHNode* root = nullptr;
};

} // namespace SBVH
