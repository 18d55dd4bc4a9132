#pragma once
// Logic of the lattice page: keeps the last wrapping result and, while the
// lattice deformer is switched on, moves every base-mesh vertex from its
// original position by the displacements the wrapping gave the selected
// component (computeLatticeDeformation with the chosen neighbour count, on
// a worker thread). The result, or the plain wrapping result when the
// deformer is switched off, goes out with latticeFinished together with the
// wrapping's alignment. A wrapping result is deformed when the page is
// entered or the deformer is switched on; a second compute during a run is
// ignored; while a run lasts the bar is disabled and latticeStarted has
// locked the window's steps.
//
// Arrays from other pages must have the base mesh's lengths (one flag per
// polygon, one position per vertex); others are refused with a warning and
// change nothing.
//
// A run whose result is no longer wanted (the deformer switched off, the
// page cancelled or gone) is asked to stop and its result dropped.
//
// Ownership: borrows the base mesh and the view (either may go first: a run
// whose controller is gone stops on its own and its result is dropped).
// Threads: GUI thread; only the deformation runs on the worker's thread,
// over copies of its arrays. The worker hands its result over through a
// blocking call into the GUI thread: whoever waits there for isRunning() to
// turn false must keep processing events.

#include "kit/PluginContextController.h"
#include "services/threads/CancelToken.h"

#include <QMatrix4x4>
#include <QPointer>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace VelmPlugin {

class PluginLatticeWidget;

class PluginLatticeController : public PluginContextController
{
    Q_OBJECT

public:
    PluginLatticeController(const GeometryStack2::GeomStackTriangulated* baseMesh, PluginLatticeWidget* widget);
    ~PluginLatticeController() override;

    // A run is shown as going: the bar is locked until its result comes.
    bool isBusy() const { return busy; }
    // A worker thread still exists, also one whose result is no longer wanted.
    bool isRunning() const { return runningThreads > 0; }
    bool isComputeOn() const { return computeFlag; }
    bool isNewZuvePending() const { return newZuvePending; }
    int neighboursCount() const { return neighbourCount; }

public slots:
    void compute(int neighboursCount);
    void updateWrappedVertices(QVector<QVector3D> wrappedVertices, QMatrix4x4 transform);
    void setSelectedPolygons(QVector<bool> isPolygonSelectedNonInverted);
    void setComputeFlag(bool toCompute);
    void applyLatticeResult(QVector<QVector3D> verticesAfterLattice);
    // Shows the wrapping result again; nothing is wired to it.
    void resetResult();
    void onEnterCompute();
    // For the page's end: asks a running deformation to stop and drops its
    // result; nothing is sent, not even latticeFinished (steps locked on
    // latticeStarted stay locked). isRunning() turns false once its thread
    // has ended.
    void cancelRun();

signals:
    void latticeStarted();
    void latticeFinished(QVector<QVector3D> resultPoints, QMatrix4x4 transform);

private:
    QPointer<PluginLatticeWidget> widget;
    QVector<bool> otherPolygons;
    bool newZuvePending = false;
    bool computeFlag = false;
    bool busy = false;
    int neighbourCount = 4;
    const GeometryStack2::GeomStackTriangulated* baseMesh;
    QVector<QVector3D> wrappedVertices;
    QMatrix4x4 transform;
    // The latest run's stop request: a run overtaken (the deformer switched
    // off meanwhile) or cancelled is stopped through it and its result dropped.
    Velm::CancelToken runCancel;
    // The threads not yet ended.
    int runningThreads = 0;
};

} // namespace VelmPlugin
