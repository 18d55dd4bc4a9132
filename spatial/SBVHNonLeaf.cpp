/*
 * Answers each query by handing it to the children and merging what they return. The closest-point
 * search goes first to the side holding the point, so the bestDistance shared by the descent has
 * often shrunk before the other side is considered. A single null child is handled throughout; a
 * split that puts all references on one side leaves one.
 */
#include "spatial/SBVHNonLeaf.h"

namespace SBVH {

SBVHNonLeaf::~SBVHNonLeaf()
{
    delete child0;
    delete child1;
}

QVector<int> SBVHNonLeaf::trianglesInBox(const SBVHBox& queryBox) const
{
    QVector<int> result;
    for (const SBVHNode* child : {child0, child1})
        if (child && SBVHBox::overlaps(queryBox, child->box))
            result += child->trianglesInBox(queryBox);
    return result;
}

QVector<int> SBVHNonLeaf::nearestLeafTriangles(const QVector3D& point) const
{
    // With one child there are no two centres to compare, so the query goes straight down.
    if (!child0 || !child1)
        return (child0 ? child0 : child1)->nearestLeafTriangles(point);
    auto centreDistance = [&point](const SBVHNode* node) {
        const QVector3D centre = QVector3D(node->box.min[0] + node->box.max[0], node->box.min[1] + node->box.max[1],
                                           node->box.min[2] + node->box.max[2])
                                 * 0.5f;
        return (centre - point).length();
    };
    // Equal distances go to child1. The descent never turns back, so the leaf reached need not
    // hold the closest triangle.
    const SBVHNode* nearer = centreDistance(child0) < centreDistance(child1) ? child0 : child1;
    return nearer->nearestLeafTriangles(point);
}

int SBVHNonLeaf::findClosestPoint(const QVector3D& point, const QVector<QVector3D>& vertices,
                                  const QVector<int>& triangleIndices, float& bestDistance, QVector3D& closest) const
{
    // Every part of a triangle that lies in this box is listed below this
    // node, so a box beyond the current best holds nothing nearer.
    if (isBeyond(bounds, point, bestDistance))
        return -1;
    if (!child0 || !child1)
        return (child0 ? child0 : child1)->findClosestPoint(point, vertices, triangleIndices, bestDistance, closest);
    const float p = point[axis];
    int first;
    int second = -1;
    if (p < child0->box.max[axis]) {
        first = child0->findClosestPoint(point, vertices, triangleIndices, bestDistance, closest);
        // Must follow the first search, which may have lowered bestDistance. With p = 2 and the
        // plane at 5, a best of 2 reaches only 4 and child1 is skipped; a best of 3.5 reaches 5.5
        // and child1 is searched.
        if (p + bestDistance >= child1->box.min[axis])
            second = child1->findClosestPoint(point, vertices, triangleIndices, bestDistance, closest);
    } else {
        first = child1->findClosestPoint(point, vertices, triangleIndices, bestDistance, closest);
        if (child0->box.max[axis] >= p - bestDistance)
            second = child0->findClosestPoint(point, vertices, triangleIndices, bestDistance, closest);
    }
    // The second child reports a triangle only if it beat the first child's result, so its answer
    // takes precedence.
    return second != -1 ? second : first;
}

void SBVHNonLeaf::collectLeaves(QVector<SBVHLeafLink>& links, SBVHNonLeaf*)
{
    if (child0)
        child0->collectLeaves(links, this);
    if (child1)
        child1->collectLeaves(links, this);
}

} // namespace SBVH
