#include "modules/lattice/LatticeWorkerThread.h"

#include "modules/lattice/LatticeWorker.h"

#include <QPointer>
#include <QThread>

namespace VelmPlugin {

QThread* startLatticeWorkerThread(LatticeWorker* worker, QObject* context, const LatticeThreadHandlers& handlers)
{
    QThread* thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &LatticeWorker::start);
    // Blocking: start() returns only once the result has been taken.
    const std::function<void(const QVector<QVector3D>&)> finished = handlers.finished;
    QObject::connect(
        worker, &LatticeWorker::finished, context,
        [finished](const QVector<QVector3D>& vertices) {
            if (finished)
                finished(vertices);
        },
        Qt::BlockingQueuedConnection);
    // Runs after start() on the worker's thread: the worker is gone before
    // its thread is told to stop (a deleteLater could be overtaken by the quit).
    QObject::connect(
        thread, &QThread::started, thread, [worker] { delete worker; }, Qt::DirectConnection);
    QObject::connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    const std::function<void()> done = handlers.done;
    QObject::connect(
        thread, &QThread::finished, context,
        [thread, done] {
            thread->wait();
            delete thread;
            if (done)
                done();
        },
        Qt::QueuedConnection);
    // Without a context any more, the thread deletes itself.
    const QPointer<QObject> receiver(context);
    QObject::connect(
        thread, &QThread::finished, thread,
        [thread, receiver] {
            if (receiver)
                return;
            thread->wait();
            thread->deleteLater();
        },
        Qt::QueuedConnection);
    thread->start();
    return thread;
}

} // namespace VelmPlugin
