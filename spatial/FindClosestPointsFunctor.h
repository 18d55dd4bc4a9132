#pragma once
// The closest-point step of ICP: fills a pair table with, for every source
// point, the index of its target point or -1 for no pair. The wrapping
// subclasses it with its own pairing rules; ICPRoutine::runRigidIcp calls it
// once per iteration with the current source positions.
//
// Ownership: whoever creates a functor deletes it. Threads: called on the
// thread that runs the ICP loop.

#include <QVector3D>
#include <QVector>

namespace ICPRoutine {

class FindClosestPointsFunctor
{
public:
    virtual ~FindClosestPointsFunctor() = default;
    // pairs ends as long as sourcePoints.
    virtual void findClosestPoints(const QVector<QVector3D>& sourcePoints, const QVector<QVector3D>& targetPoints,
                                   QVector<int>& pairs) = 0;
};

} // namespace ICPRoutine
