/*
 * Pairs each source point with its nearest target point and rejects pairs whose normals disagree.
 * Source normals are recomputed from the positions passed in, while target normals, triangles and
 * mask stay as given at construction. The target points must therefore match both the tree and the
 * stored normals index for index.
 */
#include "wrapping/FindClosestPointsFunctorWithFilteringHeuristics.h"

#include "spatial/GeometryUtils.h"
#include "spatial/KDTreeNodeBase.h"

#include <utility>

namespace Wrapping {

FindClosestPointsFunctorWithFilteringHeuristics::FindClosestPointsFunctorWithFilteringHeuristics(
    KDTree::NodeBase* scanTree, const QVector<QVector3D>& scanNormals, const QVector<int>& baseTriangles,
    const QVector<char>& exclusionFlags, float minCosBetweenNormals, const Velm::CancelToken& cancel)
    : tree(scanTree), targetNormals(scanNormals), sourceTriangles(baseTriangles), sourceMask(exclusionFlags),
      minCosBetweenNormals(minCosBetweenNormals), cancel(cancel)
{}

void FindClosestPointsFunctorWithFilteringHeuristics::findClosestPoints(const QVector<QVector3D>& sourcePoints,
                                                                        const QVector<QVector3D>& targetPoints,
                                                                        QVector<int>& pairs)
{
    const int count = sourcePoints.size();
    // Starting from -1 lets each skip below simply leave its entry alone.
    pairs.fill(-1, count);
    // The source mesh moves between iterations, so its normals are derived anew on every call.
    const QVector<QVector3D> sourceNormals = computeVertexNormals(sourcePoints, sourceTriangles);
    const bool masked = !sourceMask.isEmpty();
    const double threshold = double(minCosBetweenNormals);
    int* out = pairs.data();
    // Plain pointers: a non-const QVector access inside the parallel region
    // would detach the shared data from several threads at once.
    const char* mask = sourceMask.constData();
    const QVector3D* targetNormal = targetNormals.constData();
    const QVector3D* sourceNormal = sourceNormals.constData();
    const QVector3D* source = sourcePoints.constData();
    const Velm::CancelToken& request = cancel;
    // Queries only read the tree, so vertices are independent.
#pragma omp parallel for schedule(dynamic, 256)
    for (int i = 0; i < count; ++i) {
        // An OpenMP loop cannot be left with break, so after a cancel the remaining iterations
        // just fall through. A non-empty mask needs one flag per source point.
        if ((masked && mask[i] != 0) || request.isCancelled())
            continue;
        const int j = tree->findNearestPointInd(source[i], targetPoints);
        if (j < 0)
            continue;
        // This equals the cosine of the angle only for unit normals; a threshold of 0.5 then
        // accepts up to 60 degrees.
        const float d = QVector3D::dotProduct(sourceNormal[i], targetNormal[j]);
        // Written so that a NaN comparison drops the pair.
        if (double(d) >= threshold)
            out[i] = j;
    }
}

} // namespace Wrapping
