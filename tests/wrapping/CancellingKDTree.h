/*
 * Owns an inner tree built from the given points and forwards the queries to it. Only
 * findNearestPointInd by position passes the atomic counter first, where the token may be
 * cancelled; the other searches leave the counter alone.
 */
#pragma once
// A KD-tree that answers as the tree it wraps and cancels a token at its n-th
// nearest-point query by position, counting every such query: a closest-point
// search to cancel from inside, on any number of threads.

#include "services/threads/CancelToken.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"

#include <atomic>
#include <memory>
#include <utility>

namespace WrapTest {

class CancellingKDTree final : public KDTree::NodeBase
{
public:
    CancellingKDTree(const QVector<QVector3D>& points, int cancelAtQuery, Velm::CancelToken cancel)
        : m_tree(KDTree::buildTree(points, 8)), m_cancelAt(cancelAtQuery), m_cancel(std::move(cancel))
    {}

    // The count goes on after the cancel, so a test can tell how many queries still ran once the
    // token was cancelled.
    int queries() const { return m_queries.load(); }

    int findNearestPointInd(const QVector3D& point, const QVector<QVector3D>& points,
                            float* squaredDistance) const override
    {
        // The atomic increment hands each thread a different number, so one query alone matches:
        // with cancelAtQuery 3 the third cancels, and it still gets its real answer below. With 0
        // the count starts past the mark at 1 and the token is left alone.
        if (++m_queries == m_cancelAt)
            m_cancel.cancel();
        return m_tree->findNearestPointInd(point, points, squaredDistance);
    }
    void findNearestPoint(const QVector3D& point, const QVector<QVector3D>& points, int& bestIndex,
                          float& bestSquaredDistance) const override
    {
        m_tree->findNearestPoint(point, points, bestIndex, bestSquaredDistance);
    }
    void findNearestPoint(int queryIndex, const QVector<QVector3D>& points, int& bestIndex,
                          float& bestSquaredDistance) const override
    {
        m_tree->findNearestPoint(queryIndex, points, bestIndex, bestSquaredDistance);
    }
    int findNearestPointInd(int queryIndex, const QVector<QVector3D>& points, float* squaredDistance) const override
    {
        return m_tree->findNearestPointInd(queryIndex, points, squaredDistance);
    }
    void findNearestPointInRadius(QVector3D point, const QVector<QVector3D>& points, QVector<int>& result,
                                  float squaredRadius) const override
    {
        m_tree->findNearestPointInRadius(point, points, result, squaredRadius);
    }
    void findKNearestPointsIndsInSecondaryBranch(QVector3D point, const QVector<QVector3D>& points, int k,
                                                 KDTree::NeighbourHeap& heap) const override
    {
        m_tree->findKNearestPointsIndsInSecondaryBranch(point, points, k, heap);
    }
    void findKNearestPointsInds(QVector3D point, const QVector<QVector3D>& points, int k,
                                KDTree::NeighbourHeap& heap) const override
    {
        m_tree->findKNearestPointsInds(point, points, k, heap);
    }
    int indexByteSize() const override { return m_tree->indexByteSize(); }
    // The copy is of the inner tree, so queries on a clone are neither counted nor able to cancel.
    KDTree::NodeBase* clone() const override { return m_tree->clone(); }

private:
    std::unique_ptr<KDTree::NodeBase> m_tree;
    int m_cancelAt;
    Velm::CancelToken m_cancel;
    // Mutable because the query methods are const, atomic because searches may call them from
    // several threads at once.
    mutable std::atomic<int> m_queries{0};
};

} // namespace WrapTest
