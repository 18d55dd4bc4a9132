/*
 * Keeps a built hierarchy together with the mesh arrays its triangle indices refer to, and starts
 * every query at the root.
 */
#include "spatial/SBVHTree.h"

#include "spatial/ClosestPointsOnMesh.h"
#include "spatial/SBVHBuilder.h"
#include "spatial/SBVHNode.h"

#include <cfloat>

namespace SBVH {

SBVHTree::SBVHTree(SBVHBuilder& builder) : root(builder.build())
{
    // Read after the initialiser list has run build(), which advances these counts.
    nonLeafCount = builder.nonLeafCount();
    leafCount = builder.leafCount();
    vertices = builder.vertices;
    triangleIndices = builder.triangleIndices;
}

SBVHTree::~SBVHTree()
{
    delete root;
}

int SBVHTree::closestPoint(const QVector3D& point, QVector3D& closest) const
{
    // isBeyond squares this to infinity, so distance prunes nothing until a first triangle is
    // found.
    float bestDistance = FLT_MAX;
    return root->findClosestPoint(point, vertices, triangleIndices, bestDistance, closest);
}

int SBVHTree::closestPointBarycentric(const QVector3D& point, QVector3D& weights) const
{
    QVector3D closest;
    const int t = closestPoint(point, closest);
    // Without a triangle, weights keeps the caller's value.
    if (t < 0)
        return t;
    const int* c = triangleIndices.constData() + 3 * t;
    weights = closestPointWeights(vertices[c[0]], vertices[c[1]], vertices[c[2]], closest);
    return t;
}

QVector<int> SBVHTree::trianglesInBox(const SBVHBox& box) const
{
    return root->trianglesInBox(box);
}

} // namespace SBVH
