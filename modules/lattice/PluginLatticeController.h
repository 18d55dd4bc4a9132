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
// Ownership: borrows the base mesh and the view (either may go first: a run
// whose controller is gone ends on its own and its result is dropped).
// Threads: GUI thread; only the deformation runs on the worker's thread,
// over copies of its arrays.

#include "kit/PluginContextController.h"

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

    bool isBusy() const { return busy; }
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
    // Counts the runs; a result whose run was overtaken (the deformer
    // switched off meanwhile) is dropped.
    int runGeneration = 0;
};

} // namespace VelmPlugin
