#pragma once
// Observer of one non-rigid fit: the driver, the ICP loop and the solver
// observer report levels, ICP iterations, solver iterations and intermediate
// shapes through it. It only hears: the fit is stopped through the run's
// Velm::CancelToken, and once that reads true no further shape reaches the
// observer.
//
// Contract: every call comes from the thread that runs the fit; implementations
// take no locks. Vertices and nodes are in the fit's normalised frame.

#include <QVector3D>
#include <QVector>

namespace Wrapping {

class OFNRRCallback
{
public:
    virtual ~OFNRRCallback() = default;

    // After every solver iteration and once more after each ICP iteration.
    virtual void onIterationResult(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes) = 0;
    // Once per level, before its ICP iterations.
    virtual void onSubdivisionResult(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes) = 0;
    virtual void setSubdivisionCount(int n) = 0;
    // Level k, 0 being the coarsest.
    virtual void setSubdivisionIndex(int k) = 0;
    virtual void setIcpIterationCount(int m) = 0;
    virtual void setIcpIterationIndex(int i) = 0;
    // The iteration cap of the solve about to start.
    virtual void setOptimizationIterationCount(int a) = 0;
    virtual void onIcpIterationFinished() = 0;
    // During a solve, at most a few times a second, while an iteration is
    // still being worked on (a long one on a large level). solverSteps: the
    // solver's reports of work since the solve began, one per part of an
    // iteration (Jacobian, normal equations, trial step) and one per
    // conjugate-gradient iteration.
    virtual void onSolverWorking(int solverSteps) { (void)solverSteps; }
    // After the last level, or when a cancellation ends a run whose level count
    // has been told.
    virtual void onFinished() = 0;
};

} // namespace Wrapping
