// The closest-point step of the wrapping's ICP: every base vertex that is not
// excluded is paired with its nearest scan vertex, and the pair is kept only
// when the deformed base mesh's vertex normal and the scan normal agree
// (dot product at least minCosBetweenNormals).
//
// Holds the scan KD-tree without owning it (it must outlive the functor) and
// copies of the scan normals, base triangles and exclusion flags. A query does
// not change the functor; the per-vertex work runs in parallel. A pair whose
// normal test is not a number (a degenerate normal) is dropped: it says
// nothing about whether the surfaces face the same way.
//
// Cancelling: the run's cancel is read before every vertex's query; once it
// reads true the remaining vertices stay unpaired (-1) and the table is not
// to be used.
#pragma once

#include "services/threads/CancelToken.h"
#include "spatial/FindClosestPointsFunctor.h"

#include <QVector3D>
#include <QVector>

namespace KDTree {
class NodeBase;
}

namespace Wrapping {

class FindClosestPointsFunctorWithFilteringHeuristics : public ICPRoutine::FindClosestPointsFunctor
{
public:
    FindClosestPointsFunctorWithFilteringHeuristics(KDTree::NodeBase* scanTree, const QVector<QVector3D>& scanNormals,
                                                    const QVector<int>& baseTriangles,
                                                    const QVector<char>& exclusionFlags, float minCosBetweenNormals,
                                                    const Velm::CancelToken& cancel = Velm::CancelToken());
    // pairs: one scan index per source point, -1 for none.
    void findClosestPoints(const QVector<QVector3D>& sourcePoints, const QVector<QVector3D>& targetPoints,
                           QVector<int>& pairs) override;

private:
    KDTree::NodeBase* tree;
    QVector<QVector3D> targetNormals;
    QVector<int> sourceTriangles;
    QVector<char> sourceMask;
    float minCosBetweenNormals;
    Velm::CancelToken cancel;
};

} // namespace Wrapping
