#include "spatial/KDTreeFlatTree.h"

#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNeighbourHeap.h"

#include <cfloat>

namespace KDTree {

namespace {

inline float squaredDistance(const QVector3D& a, const QVector3D& b)
{
    return (a - b).lengthSquared();
}

// Square of t in double, rounded back to float, as the nearest queries test it.
inline float planeDistanceSquared(float t)
{
    return float(double(t) * double(t));
}

} // namespace

FlatTree::FlatTree(std::vector<int> indices, const QVector<QVector3D>& points, int maxLeafSize)
    : m_indices(std::move(indices))
{
    std::vector<int> scratch(m_indices.size());
    m_nodes.reserve(m_indices.size() * 2 / std::max(maxLeafSize, 1) + 1);
    buildRange(0, int(m_indices.size()), points, maxLeafSize, scratch);
}

int FlatTree::buildRange(int begin, int end, const QVector<QVector3D>& points, int maxLeafSize,
                         std::vector<int>& scratch)
{
    const int self = int(m_nodes.size());
    m_nodes.push_back(Node());
    Node leaf;
    leaf.first = begin;
    leaf.last = end;
    if (end - begin <= maxLeafSize) {
        m_nodes[self] = leaf;
        return self;
    }
    QVector3D min(FLT_MAX, FLT_MAX, FLT_MAX);
    QVector3D max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int s = begin; s < end; ++s)
        extendBox(points[m_indices[s]], min, max);
    int axis = -1;
    float split = 0.0f;
    if (!chooseSplit(min, max, axis, split)) {
        m_nodes[self] = leaf;
        return self;
    }
    // Stable partition: each leaf keeps its indices in input order.
    int below = begin;
    int above = 0;
    for (int s = begin; s < end; ++s) {
        const int index = m_indices[s];
        if (split > points[index][axis])
            m_indices[below++] = index;
        else
            scratch[above++] = index;
    }
    std::copy(scratch.begin(), scratch.begin() + above, m_indices.begin() + below);
    if (below == begin) {
        m_nodes[self] = leaf;
        return self;
    }
    buildRange(begin, below, points, maxLeafSize, scratch);
    const int upper = buildRange(below, end, points, maxLeafSize, scratch);
    Node& node = m_nodes[self];
    node.axis = axis;
    node.split = split;
    node.first = upper;
    return self;
}

std::vector<int> FlatTree::leafIndices(int node) const
{
    const Node& n = m_nodes[node];
    if (n.axis >= 0)
        return {};
    return std::vector<int>(m_indices.begin() + n.first, m_indices.begin() + n.last);
}

void FlatTree::nearest(int node, const QVector3D& point, int excluded, const QVector<QVector3D>& points,
                       int& bestIndex, float& bestSquaredDistance) const
{
    const Node& n = m_nodes[node];
    if (n.axis < 0) {
        for (int s = n.first; s < n.last; ++s) {
            const int index = m_indices[s];
            if (index == excluded)
                continue;
            const float d = squaredDistance(points[index], point);
            if (d < bestSquaredDistance) {
                bestSquaredDistance = d;
                bestIndex = index;
            }
        }
        return;
    }
    const bool belowFirst = n.split > point[n.axis];
    nearest(belowFirst ? node + 1 : n.first, point, excluded, points, bestIndex, bestSquaredDistance);
    // A query by index also crosses while it has found nothing: its own
    // point may have been the only one on the near side.
    if ((excluded >= 0 && bestIndex == -1)
        || planeDistanceSquared(n.split - point[n.axis]) <= bestSquaredDistance)
        nearest(belowFirst ? n.first : node + 1, point, excluded, points, bestIndex, bestSquaredDistance);
}

void FlatTree::findNearestPoint(const QVector3D& point, const QVector<QVector3D>& points, int& bestIndex,
                                float& bestSquaredDistance) const
{
    nearest(0, point, -1, points, bestIndex, bestSquaredDistance);
}

int FlatTree::findNearestPointInd(const QVector3D& point, const QVector<QVector3D>& points,
                                  float* squaredDistance) const
{
    int bestIndex = -1;
    float best = FLT_MAX;
    nearest(0, point, -1, points, bestIndex, best);
    if (squaredDistance)
        *squaredDistance = best;
    return bestIndex;
}

void FlatTree::findNearestPoint(int queryIndex, const QVector<QVector3D>& points, int& bestIndex,
                                float& bestSquaredDistance) const
{
    if (queryIndex < 0 || queryIndex >= points.size())
        return;
    nearest(0, points[queryIndex], queryIndex, points, bestIndex, bestSquaredDistance);
}

int FlatTree::findNearestPointInd(int queryIndex, const QVector<QVector3D>& points, float* squaredDistance) const
{
    int bestIndex = -1;
    float best = FLT_MAX;
    if (queryIndex >= 0 && queryIndex < points.size())
        nearest(0, points[queryIndex], queryIndex, points, bestIndex, best);
    if (squaredDistance)
        *squaredDistance = best;
    return bestIndex;
}

void FlatTree::radius(int node, const QVector3D& point, const QVector<QVector3D>& points, QVector<int>& result,
                      float squaredRadius) const
{
    const Node& n = m_nodes[node];
    if (n.axis < 0) {
        for (int s = n.first; s < n.last; ++s) {
            const int index = m_indices[s];
            if (squaredRadius > squaredDistance(points[index], point))
                result.append(index);
        }
        return;
    }
    const float t = point[n.axis] - n.split;
    if (squaredRadius > t * t) {
        radius(node + 1, point, points, result, squaredRadius);
        radius(n.first, point, points, result, squaredRadius);
    } else if (point[n.axis] > n.split) {
        radius(n.first, point, points, result, squaredRadius);
    } else if (point[n.axis] < n.split) {
        radius(node + 1, point, points, result, squaredRadius);
    }
}

void FlatTree::findNearestPointInRadius(QVector3D point, const QVector<QVector3D>& points, QVector<int>& result,
                                        float squaredRadius) const
{
    radius(0, point, points, result, squaredRadius);
}

void FlatTree::kNearestLeaf(const Node& leaf, const QVector3D& point, const QVector<QVector3D>& points, int k,
                            NeighbourHeap& heap) const
{
    for (int s = leaf.first; s < leaf.last; ++s) {
        const int index = m_indices[s];
        heap.insert(index, double(squaredDistance(points[index], point)), k);
    }
}

void FlatTree::kNearestPrimary(int node, const QVector3D& point, const QVector<QVector3D>& points, int k,
                               NeighbourHeap& heap) const
{
    const Node& n = m_nodes[node];
    if (n.axis < 0) {
        kNearestLeaf(n, point, points, k, heap);
        return;
    }
    const bool belowFirst = n.split > point[n.axis];
    kNearestPrimary(belowFirst ? node + 1 : n.first, point, points, k, heap);
    const double t = double(point[n.axis] - n.split);
    if (heap.count < k || heap.items[0].squaredDistance > t * t)
        kNearestSecondary(belowFirst ? n.first : node + 1, point, points, k, heap);
}

void FlatTree::kNearestSecondary(int node, const QVector3D& point, const QVector<QVector3D>& points, int k,
                                 NeighbourHeap& heap) const
{
    const Node& n = m_nodes[node];
    if (n.axis < 0) {
        kNearestLeaf(n, point, points, k, heap);
        return;
    }
    const float t = point[n.axis] - n.split;
    if (heap.count < k || heap.items[0].squaredDistance > double(t * t)) {
        kNearestSecondary(node + 1, point, points, k, heap);
        kNearestSecondary(n.first, point, points, k, heap);
    } else if (point[n.axis] > n.split) {
        kNearestSecondary(n.first, point, points, k, heap);
    } else if (point[n.axis] < n.split) {
        kNearestSecondary(node + 1, point, points, k, heap);
    }
}

void FlatTree::findKNearestPointsIndsInSecondaryBranch(QVector3D point, const QVector<QVector3D>& points, int k,
                                                       NeighbourHeap& heap) const
{
    kNearestSecondary(0, point, points, k, heap);
}

void FlatTree::findKNearestPointsInds(QVector3D point, const QVector<QVector3D>& points, int k,
                                      NeighbourHeap& heap) const
{
    kNearestPrimary(0, point, points, k, heap);
}

int FlatTree::indexByteSize() const
{
    return int(4 * m_indices.size());
}

NodeBase* FlatTree::clone() const
{
    return new FlatTree(*this);
}

} // namespace KDTree
