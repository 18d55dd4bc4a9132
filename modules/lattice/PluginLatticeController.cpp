/*
 * Turns the wrapped vertices and the polygon selection into lattice runs on a worker thread, and
 * shows and emits what comes back. A run starts from a new count, or on entering the page while
 * newZuvePending is set; computeFlag must be on and busy off. Each run has its own cancel token,
 * so a cancelled run may still be winding down while the next one works. wrappedVertices is never
 * overwritten with a lattice result, so runs do not build on each other.
 */
#include "modules/lattice/PluginLatticeController.h"

#include "mesh/GeomStackTriangulated.h"
#include "mesh/MaskUtils.h"
#include "mesh/MeshComponents.h"
#include "modules/lattice/LatticeWorker.h"
#include "modules/lattice/LatticeWorkerThread.h"
#include "modules/lattice/PluginLatticeWidget.h"

#include <QtDebug>

namespace VelmPlugin {

namespace {

// The vertices the listed polygons use, each once, in ascending vertex index.
QVector<QVector3D> usedVertices(const GeometryStack2::GeomStackTriangulated& mesh, const QVector<QVector3D>& positions,
                                const QVector<int>& polygons)
{
    QVector<int> corners, starts;
    QVector<QVector3D> used;
    // Only the vertices are wanted; the rebuilt polygon arrays are dropped. Calls with the same
    // mesh and polygons but other positions must give matching orders, since compute pairs the two
    // results index by index.
    Velm::extractPolygons(mesh.polygonVertexIndices, mesh.polygonStarts, positions, polygons, corners, starts, used);
    return used;
}

} // namespace

PluginLatticeController::PluginLatticeController(const GeometryStack2::GeomStackTriangulated* baseMesh,
                                                 PluginLatticeWidget* widget)
    : widget(widget), baseMesh(baseMesh), wrappedVertices(baseMesh->vertices)
{
    qRegisterMetaType<QVector<QVector3D>>("QVector<QVector3D>");
    connect(widget, &PluginLatticeWidget::neigboursCountChanged, this, &PluginLatticeController::compute);
    connect(widget, &PluginLatticeWidget::useLatticeChanged, this, &PluginLatticeController::setComputeFlag);
    connect(widget, &PluginLatticeWidget::enterCompute, this, &PluginLatticeController::onEnterCompute);
}

// A running worker is asked to stop: its result reaches nobody, and it and
// its thread delete themselves.
PluginLatticeController::~PluginLatticeController()
{
    runCancel.cancel();
}

void PluginLatticeController::setSelectedPolygons(QVector<bool> isPolygonSelectedNonInverted)
{
    if (isPolygonSelectedNonInverted.size() != baseMesh->polygonCount()) {
        qWarning("Lattice page: a polygon mask of %d flags for %d polygons is ignored",
                 isPolygonSelectedNonInverted.size(), baseMesh->polygonCount());
        return;
    }
    // Stored inverted and turned back in compute: a mask of true, false, true is kept as false,
    // true, false and yields polygons 0 and 2 as the reference.
    otherPolygons = GeometryStack2::invertMask(isPolygonSelectedNonInverted);
}

void PluginLatticeController::updateWrappedVertices(QVector<QVector3D> vertices, QMatrix4x4 matrix)
{
    if (vertices.size() != baseMesh->vertices.size()) {
        qWarning("Lattice page: %d wrapped vertices for %d base-mesh vertices are ignored", vertices.size(),
                 baseMesh->vertices.size());
        return;
    }
    newZuvePending = true;
    wrappedVertices = vertices;
    // The base mesh shown in another frame (an alignment changed it) is framed anew
    // when the page is next shown; a new result in the same frame keeps the user's view.
    const bool moved = !qFuzzyCompare(matrix, transform);
    transform = matrix;
    if (widget) {
        widget->overrideVertices(vertices);
        widget->setTransform(matrix);
        if (moved)
            widget->frameWhenShown();
    }
}

void PluginLatticeController::onEnterCompute()
{
    if (newZuvePending)
        compute(neighbourCount);
}

void PluginLatticeController::compute(int k)
{
    // A refused request is dropped, not queued, and leaves newZuvePending and neighbourCount as
    // they were, so entering the page later can still start the run.
    if (!computeFlag || busy)
        return;
    if (widget)
        widget->setLocked(true);
    // Set before latticeStarted, so a slot that calls compute again returns at once.
    busy = true;
    neighbourCount = k;
    emit latticeStarted();

    const QVector<int> selected = GeometryStack2::maskToIndices(GeometryStack2::invertMask(otherPolygons), true);
    const QVector<QVector3D> referenceOriginal = usedVertices(*baseMesh, baseMesh->vertices, selected);
    const QVector<QVector3D> referenceDeformed = usedVertices(*baseMesh, wrappedVertices, selected);

    auto* worker = new LatticeWorker(baseMesh->vertices, referenceOriginal, referenceDeformed, k);
    const Velm::CancelToken cancel = worker->cancelToken();
    runCancel = cancel;
    // A count rather than a flag: after a cancel, a new run can start before the old thread has
    // ended.
    ++runningThreads;
    LatticeThreadHandlers handlers;
    handlers.finished = [this, cancel](const QVector<QVector3D>& vertices) {
        // Tests the token of this very run; runCancel may already belong to a later one.
        if (!cancel.isCancelled())
            applyLatticeResult(vertices);
    };
    handlers.done = [this] { --runningThreads; };
    startLatticeWorkerThread(worker, this, handlers);
    newZuvePending = false;
}

void PluginLatticeController::applyLatticeResult(QVector<QVector3D> verticesAfterLattice)
{
    if (widget)
        widget->overrideVertices(verticesAfterLattice);
    // busy is still set here, so a slot calling compute directly from this signal starts nothing.
    emit latticeFinished(verticesAfterLattice, transform);
    busy = false;
    if (widget)
        widget->setLocked(false);
}

void PluginLatticeController::setComputeFlag(bool toCompute)
{
    // Switching on only sets the flag; the run starts with the next count. Switching off publishes
    // the plain wrapped vertices as the result.
    computeFlag = toCompute;
    if (!toCompute) {
        // A run still going would otherwise send its result after this one.
        runCancel.cancel();
        applyLatticeResult(wrappedVertices);
    }
}

void PluginLatticeController::cancelRun()
{
    if (!isRunning())
        return;
    runCancel.cancel();
    // Cleared here because the cancelled run's handler skips applyLatticeResult, which would
    // otherwise do it. No latticeFinished is emitted.
    busy = false;
    if (widget)
        widget->setLocked(false);
}

void PluginLatticeController::resetResult()
{
    // Changes only what is shown; no signal goes out and the stored state stays.
    if (widget)
        widget->overrideVertices(wrappedVertices);
}

} // namespace VelmPlugin
