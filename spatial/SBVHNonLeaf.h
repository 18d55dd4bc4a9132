#pragma once
// Inner node of the closest-point hierarchy: child0 below the plane on axis,
// child1 above it; either may be null but not both. Owns its children.

#include "spatial/SBVHNode.h"

namespace SBVH {

class SBVHNonLeaf : public SBVHNode
{
public:
    explicit SBVHNonLeaf(const SBVHBox& box) : SBVHNode(box) {}
    ~SBVHNonLeaf() override;

    QVector<int> trianglesInBox(const SBVHBox& queryBox) const override;
    QVector<int> nearestLeafTriangles(const QVector3D& point) const override;
    int findClosestPoint(const QVector3D& point, const QVector<QVector3D>& vertices,
                         const QVector<int>& triangleIndices, float& bestDistance, QVector3D& closest) const override;
    void collectLeaves(QVector<SBVHLeafLink>& links, SBVHNonLeaf* parent) override;

    SBVHNode* child0 = nullptr;
    SBVHNode* child1 = nullptr;
    int axis = 0;
};

} // namespace SBVH
