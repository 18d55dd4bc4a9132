#include "wrapping/WrappingWorkerThread.h"

#include "services/threads/WorkerThread.h"
#include "wrapping/WrappingWorker.h"

#include <QThread>

namespace Velm {

QThread* startWrappingWorkerThread(WrappingWorker* worker, QObject* context, const WrappingThreadHandlers& handlers)
{
    if (handlers.failed)
        QObject::connect(worker, &WrappingWorker::failed, context, handlers.failed, Qt::QueuedConnection);
    if (handlers.updated)
        QObject::connect(worker, &WrappingWorker::updated, context, handlers.updated, Qt::QueuedConnection);
    // Blocking: start() returns only once the result has been taken, so the
    // worker cannot be deleted while its result is still being read.
    QObject::connect(
        worker, &WrappingWorker::finished, context,
        [finished = handlers.finished](const QVector<QVector3D>& vertices) {
            if (finished)
                finished(vertices);
        },
        Qt::BlockingQueuedConnection);
    return startWorkerThread(
        worker, [worker] { worker->start(); }, context, handlers.done);
}

} // namespace Velm
