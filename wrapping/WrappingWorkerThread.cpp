#include "wrapping/WrappingWorkerThread.h"

#include "wrapping/WrappingWorker.h"

#include <QPointer>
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
    // Once start() has returned (this runs after it, on the worker's thread),
    // the worker is deleted there and its end stops the thread. A deleteLater
    // would wait for the thread's loop, which a quit sent on finished can
    // overtake; the thread would then delete the worker after its finished.
    QObject::connect(
        thread, &QThread::started, thread, [worker] { delete worker; }, Qt::DirectConnection);
    QObject::connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    // wait() returns once the thread has ended, so the worker and then the
    // thread are gone before done.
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
    // Should the context be gone by then, its call is dropped and the thread
    // deletes itself; otherwise that call deleted the thread, and this one with it.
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

} // namespace Velm
