#pragma once
// Leaf of the closest-point hierarchy: the indices of the triangles that
// reach into its box.

#include "spatial/SBVHNode.h"

namespace SBVH {

class SBVHLeaf : public SBVHNode
{
public:
    SBVHLeaf(const SBVHBox& box, const QVector<int>& triangles) : SBVHNode(box), triangles(triangles) {}

    QVector<int> trianglesInBox(const SBVHBox& queryBox) const override;
    QVector<int> nearestLeafTriangles(const QVector3D& point) const override;
    int findClosestPoint(const QVector3D& point, const QVector<QVector3D>& vertices,
                         const QVector<int>& triangleIndices, float& bestDistance, QVector3D& closest) const override;
    void collectLeaves(QVector<SBVHLeafLink>& links, SBVHNonLeaf* parent) override;

    QVector<int> triangles;
};

} // namespace SBVH
