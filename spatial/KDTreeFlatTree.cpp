#include "spatial/KDTreeFlatTree.h"

#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNeighbourHeap.h"

#include <algorithm>
#include <cfloat>

namespace KDTree {

namespace {

// QVector3D::lengthSquared of a - b, term for term, but inlined: Qt keeps it
// out of line and it runs once per visited point.
inline float squaredDistance(const QVector3D& a, const QVector3D& b)
{
    const float x = a.x() - b.x(), y = a.y() - b.y(), z = a.z() - b.z();
    return x * x + y * y + z * z;
}

} // namespace

FlatTree::FlatTree(std::vector<int> indices, const QVector<QVector3D>& points, int maxLeafSize,
                   const Velm::CancelToken& cancel)
    : m_indices(std::move(indices))
{
    std::vector<int> scratch(m_indices.size());
    // Leaves split at the middle of their box hold about half their limit;
    // a reserve that is not reached is never touched, so costs no memory.
    m_nodes.reserve(m_indices.size() * 2 / std::max(maxLeafSize / 2, 1) + 1);
    m_boxes.reserve(m_nodes.capacity() / 2 + 1);
    buildRange(0, int(m_indices.size()), points, maxLeafSize, scratch, cancel);
}

int FlatTree::buildRange(int begin, int end, const QVector<QVector3D>& points, int maxLeafSize,
                         std::vector<int>& scratch, const Velm::CancelToken& cancel)
{
    const int self = int(m_nodes.size());
    Node leaf;
    leaf.first = begin;
    leaf.last = end;
    m_nodes.push_back(leaf);
    if (end - begin <= maxLeafSize)
        return self;
    // Every range costs a pass over its points: ranges of at least the stride's
    // points read the cancel, smaller ones are not worth a read.
    if (end - begin >= Velm::cancelReadStride && cancel.isCancelled())
        return self;
    // NaN coordinates stay out of the box; such a point is never nearer.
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
    if (below == begin)
        return self;
    const int box = int(m_boxes.size());
    m_boxes.push_back(Box{{min.x(), min.y(), min.z()}, {max.x(), max.y(), max.z()}});
    buildRange(begin, below, points, maxLeafSize, scratch, cancel);
    const int upper = buildRange(below, end, points, maxLeafSize, scratch, cancel);
    Node& node = m_nodes[self];
    node.axis = axis;
    node.split = split;
    node.first = upper;
    node.last = box;
    return self;
}

std::vector<int> FlatTree::leafIndices(int node) const
{
    const Node& n = m_nodes[node];
    if (n.axis >= 0)
        return {};
    return std::vector<int>(m_indices.begin() + n.first, m_indices.begin() + n.last);
}

// The running state of one nearest-point search, in one place so that the
// recursion passes a single pointer and the point array is read through a
// plain pointer.
struct FlatTree::NearestSearch
{
    const QVector3D* points;
    QVector3D point;
    int excluded; // the index a query by index must not answer, -1 for none
    int bestIndex;
    float bestSquaredDistance;
};

double FlatTree::boxDistance(int node, const QVector3D& point) const
{
    const Box& box = m_boxes[size_t(m_nodes[size_t(node)].last)];
    double sum = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double below = double(box.min[c]) - double(point[c]);
        const double above = double(point[c]) - double(box.max[c]);
        const double gap = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
        sum += gap * gap;
    }
    return sum;
}

// A leaf is always scanned. A query by index also searches while it has
// found nothing: its own point may have been the only one on the near side.
// Otherwise a node whose box lies beyond the best holds no nearer point (the
// slack covers the rounding of the leaves' float distances), so skipping it
// changes no answer.
bool FlatTree::mayHoldNearer(int node, const NearestSearch& search) const
{
    if (m_nodes[size_t(node)].axis < 0 || (search.excluded >= 0 && search.bestIndex == -1))
        return true;
    return !(boxDistance(node, search.point) > double(search.bestSquaredDistance) * 1.00001);
}

void FlatTree::nearest(int node, NearestSearch& search) const
{
    const Node& n = m_nodes[node];
    if (n.axis < 0) {
        bool bestInLeaf = false;
        for (int s = n.first; s < n.last; ++s) {
            const int index = m_indices[s];
            if (index == search.excluded)
                continue;
            const float d = squaredDistance(search.points[index], search.point);
            if (d < search.bestSquaredDistance
                || (bestInLeaf && d == search.bestSquaredDistance
                    && metFirstInFinerTree(n, index, search.bestIndex, search))) {
                search.bestSquaredDistance = d;
                search.bestIndex = index;
                bestInLeaf = true;
            }
        }
        return;
    }
    // The side of the splitting plane that holds the point first, as the
    // plain search goes; then the other side.
    const bool belowFirst = n.split > search.point[n.axis];
    const int nearChild = belowFirst ? node + 1 : n.first;
    const int farChild = belowFirst ? n.first : node + 1;
    if (mayHoldNearer(nearChild, search))
        nearest(nearChild, search);
    if (mayHoldNearer(farChild, search))
        nearest(farChild, search);
}

// Replays, for two equally near points of one leaf, the splits that a tree
// with one point per leaf makes below this node, until one parts them: the
// point on the query's side of that plane is met first. Points no plane
// parts keep their stored order. Runs on exact ties only.
bool FlatTree::metFirstInFinerTree(const Node& leaf, int candidate, int held, const NearestSearch& search) const
{
    std::vector<int> group(m_indices.begin() + leaf.first, m_indices.begin() + leaf.last);
    std::vector<int> below, above;
    const QVector3D* points = search.points;
    while (group.size() > 1) {
        QVector3D min(FLT_MAX, FLT_MAX, FLT_MAX);
        QVector3D max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int index : group)
            extendBox(points[index], min, max);
        int axis = -1;
        float split = 0.0f;
        if (!chooseSplit(min, max, axis, split))
            break;
        below.clear();
        above.clear();
        for (int index : group)
            (split > points[index][axis] ? below : above).push_back(index);
        if (below.empty())
            break;
        const bool candidateBelow = split > points[candidate][axis];
        if (candidateBelow != (split > points[held][axis]))
            return candidateBelow == (split > search.point[axis]);
        group.swap(candidateBelow ? below : above);
    }
    return std::find(group.begin(), group.end(), candidate) < std::find(group.begin(), group.end(), held);
}

void FlatTree::nearestFromRoot(const QVector3D& point, int excluded, const QVector<QVector3D>& points, int& bestIndex,
                               float& bestSquaredDistance) const
{
    NearestSearch search{points.constData(), point, excluded, bestIndex, bestSquaredDistance};
    if (m_indices.empty() || !mayHoldNearer(0, search))
        return;
    nearest(0, search);
    bestIndex = search.bestIndex;
    bestSquaredDistance = search.bestSquaredDistance;
}

void FlatTree::findNearestPoint(const QVector3D& point, const QVector<QVector3D>& points, int& bestIndex,
                                float& bestSquaredDistance) const
{
    nearestFromRoot(point, -1, points, bestIndex, bestSquaredDistance);
}

int FlatTree::findNearestPointInd(const QVector3D& point, const QVector<QVector3D>& points,
                                  float* squaredDistance) const
{
    int bestIndex = -1;
    float best = FLT_MAX;
    nearestFromRoot(point, -1, points, bestIndex, best);
    if (squaredDistance)
        *squaredDistance = best;
    return bestIndex;
}

void FlatTree::findNearestPoint(int queryIndex, const QVector<QVector3D>& points, int& bestIndex,
                                float& bestSquaredDistance) const
{
    if (queryIndex < 0 || queryIndex >= points.size())
        return;
    nearestFromRoot(points[queryIndex], queryIndex, points, bestIndex, bestSquaredDistance);
}

int FlatTree::findNearestPointInd(int queryIndex, const QVector<QVector3D>& points, float* squaredDistance) const
{
    int bestIndex = -1;
    float best = FLT_MAX;
    if (queryIndex >= 0 && queryIndex < points.size())
        nearestFromRoot(points[queryIndex], queryIndex, points, bestIndex, best);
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
