#include "wrapping/WrappingWorkerThread.h"

#include "wrapping/WrappingWorker.h"

#include <QThread>

namespace Velm {

QThread* startWrappingWorkerThread(WrappingWorker* worker, QObject* context, const WrappingThreadHandlers& handlers)
{
    QThread* thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &WrappingWorker::start);
    if (handlers.failed)
        QObject::connect(worker, &WrappingWorker::failed, context, handlers.failed, Qt::QueuedConnection);
    if (handlers.updated)
        QObject::connect(worker, &WrappingWorker::updated, context, handlers.updated, Qt::QueuedConnection);
    // Blocking: start() returns only once the result has been taken, so the
    // worker cannot be deleted while its result is still being read.
    QObject::connect(
        worker, &WrappingWorker::finished, context,
        [handlers](const QVector<QVector3D>& vertices) {
            if (handlers.finished)
                handlers.finished(vertices);
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(worker, &WrappingWorker::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &WrappingWorker::finished, thread, &QThread::quit);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (handlers.done)
        QObject::connect(thread, &QThread::finished, context, handlers.done, Qt::QueuedConnection);
    thread->start();
    return thread;
}

} // namespace Velm
