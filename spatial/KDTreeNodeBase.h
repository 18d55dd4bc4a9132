#pragma once
// Root of a static point KD-tree. The tree stores point indices only: every
// query receives the coordinate array again, and it must be the array the
// tree was built from, unchanged (not checked). Answers are indices (-1 none)
// and squared distances; among candidates at equal distance the first one met
// wins (near side of a plane before the far side, input order among points
// that no plane parts).
//
// Ownership: whoever builds or clones a tree owns its root; deleting the root
// frees the whole tree. Threads: a built tree is never changed by a query, so
// several threads may query one tree at once, each with its own result
// variables, result vector or heap.

#include <QVector3D>
#include <QVector>

namespace KDTree {

class NeighbourHeap;

class NodeBase
{
public:
    virtual ~NodeBase() = default;

    // Improves the caller's running best (index, squared distance) with the
    // points of the tree; the caller sets the start values.
    virtual void findNearestPoint(const QVector3D& point, const QVector<QVector3D>& points, int& bestIndex,
                                  float& bestSquaredDistance) const = 0;
    // Nearest point from FLT_MAX; -1 (and FLT_MAX through squaredDistance)
    // for an empty tree.
    virtual int findNearestPointInd(const QVector3D& point, const QVector<QVector3D>& points,
                                    float* squaredDistance = nullptr) const = 0;
    // As above from points[queryIndex], never answering queryIndex itself
    // (other points at the same position are answered). An index outside
    // the array finds nothing.
    virtual void findNearestPoint(int queryIndex, const QVector<QVector3D>& points, int& bestIndex,
                                  float& bestSquaredDistance) const = 0;
    virtual int findNearestPointInd(int queryIndex, const QVector<QVector3D>& points,
                                    float* squaredDistance = nullptr) const = 0;
    // Appends (never clears) every index whose squared distance is strictly
    // below squaredRadius, in visiting order.
    virtual void findNearestPointInRadius(QVector3D point, const QVector<QVector3D>& points, QVector<int>& result,
                                          float squaredRadius) const = 0;
    // The pruned search of a subtree lying across a plane from the point.
    virtual void findKNearestPointsIndsInSecondaryBranch(QVector3D point, const QVector<QVector3D>& points, int k,
                                                         NeighbourHeap& heap) const = 0;
    // Leaves the k nearest points in the heap (all of them when fewer); the
    // caller clears the heap before each query.
    virtual void findKNearestPointsInds(QVector3D point, const QVector<QVector3D>& points, int k,
                                        NeighbourHeap& heap) const = 0;
    // 4 bytes per stored index.
    virtual int indexByteSize() const = 0;
    // Deep copy owned by the caller.
    virtual NodeBase* clone() const = 0;
};

} // namespace KDTree
