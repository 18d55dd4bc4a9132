/*
 * Splits point sets at the middle of their widest extent and starts tree builds. A box grown point
 * by point yields an axis and a plane, and the plane sends each index below or above. Both
 * builders pack their indices into a vector and hand it to FlatTree, whose constructor does the
 * build with the same box and split helpers.
 */
#include "spatial/KDTreeBuild.h"

#include "spatial/KDTreeFlatTree.h"

#include <algorithm>
#include <cfloat>
#include <numeric>

namespace KDTree {

void extendBox(const QVector3D& p, QVector3D& min, QVector3D& max)
{
    for (int c = 0; c < 3; ++c) {
        if (p[c] < min[c])
            min[c] = p[c];
        // A second test, not an else: the first point to enter an inverted box must set both min
        // and max. A NaN coordinate fails both tests and leaves this axis unchanged.
        if (p[c] > max[c])
            max[c] = p[c];
    }
}

bool chooseSplit(const QVector3D& min, const QVector3D& max, int& axis, float& split)
{
    const float extent[3] = {max.x() - min.x(), max.y() - min.y(), max.z() - min.z()};
    axis = widestAxis(extent);
    if (axis < 0)
        return false;
    // With min 2 and max 10 the extent is 8, half is 4 and the plane lies at 6.
    const float half = 0.5f * extent[axis];
    split = half + min[axis];
    return true;
}

NodeBase* buildTree(const QVector<QVector3D>& points, int maxLeafSize, const Velm::CancelToken& cancel)
{
    std::vector<int> indices(points.size());
    std::iota(indices.begin(), indices.end(), 0);
    return new FlatTree(std::move(indices), points, maxLeafSize, cancel);
}

NodeBase* buildNode(const QList<int>& indices, const QVector<QVector3D>& points, int maxLeafSize)
{
    return new FlatTree(std::vector<int>(indices.begin(), indices.end()), points, maxLeafSize);
}

QList<int> indexList(int n)
{
    QList<int> result;
    result.reserve(n);
    for (int i = 0; i < n; ++i)
        result.append(i);
    return result;
}

void boundingBox(const QList<int>& indices, const QVector<QVector3D>& points, QVector3D& min, QVector3D& max)
{
    min = QVector3D(FLT_MAX, FLT_MAX, FLT_MAX);
    max = QVector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int index : indices)
        extendBox(points[index], min, max);
}

void partitionIndices(const QList<int>& indices, const QVector<QVector3D>& points, int axis, float split,
                      QList<int>& below, QList<int>& above)
{
    // The outputs are emptied before indices is read, so neither may be the same list as indices.
    below.clear();
    above.clear();
    for (int index : indices) {
        if (split > points[index][axis])
            below.append(index);
        else
            above.append(index);
    }
}

int widestAxis(const float extent[3])
{
    if (extent[0] >= std::max(extent[1], extent[2]))
        return 0;
    if (extent[1] >= std::max(extent[0], extent[2]))
        return 1;
    if (extent[2] >= std::max(extent[0], extent[1]))
        return 2;
    return -1;
}

} // namespace KDTree
