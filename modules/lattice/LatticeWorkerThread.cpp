/*
 * Connects the worker's result to the caller's handler before the worker goes to the generic
 * thread starter, so the result cannot be emitted before anyone listens.
 */
#include "modules/lattice/LatticeWorkerThread.h"

#include "modules/lattice/LatticeWorker.h"
#include "services/threads/WorkerThread.h"

#include <QThread>

namespace VelmPlugin {

QThread* startLatticeWorkerThread(LatticeWorker* worker, QObject* context, const LatticeThreadHandlers& handlers)
{
    // Blocking: start() returns only once the result has been taken.
    QObject::connect(
        worker, &LatticeWorker::finished, context,
        [finished = handlers.finished](const QVector<QVector3D>& vertices) {
            // Calling an empty std::function throws, so an unset handler is skipped.
            if (finished)
                finished(vertices);
        },
        Qt::BlockingQueuedConnection);
    return Velm::startWorkerThread(
        worker, [worker] { worker->start(); }, context, handlers.done);
}

} // namespace VelmPlugin
