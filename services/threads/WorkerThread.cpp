#include "services/threads/WorkerThread.h"

#include "services/threads/WorkPriority.h"

#include <QPointer>
#include <QThread>

namespace Velm {

QThread* startWorkerThread(QObject* worker, std::function<void()> run, QObject* context, std::function<void()> done)
{
    QThread* thread = new QThread;
    worker->moveToThread(thread);
    // Both run on the worker's thread, in this order; the work and every team it starts
    // run below the GUI thread.
    QObject::connect(
        thread, &QThread::started, thread,
        [run = std::move(run)] {
            lowerThreadPriorityForWork();
            run();
        },
        Qt::DirectConnection);
    QObject::connect(
        thread, &QThread::started, thread, [worker] { delete worker; }, Qt::DirectConnection);
    QObject::connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    if (context) {
        // wait() returns once the thread has ended, so the worker and then
        // the thread are gone before done.
        QObject::connect(
            thread, &QThread::finished, context,
            [thread, done] {
                thread->wait();
                delete thread;
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    }
    // Should the context be gone by then, its call is dropped and the thread
    // deletes itself; otherwise that call deleted the thread, and this one with it.
    const QPointer<QObject> receiver(context);
    const bool hasContext = context != nullptr;
    QObject::connect(
        thread, &QThread::finished, thread,
        [thread, receiver, hasContext] {
            if (hasContext && receiver)
                return;
            thread->wait();
            thread->deleteLater();
        },
        Qt::QueuedConnection);
    thread->start();
    return thread;
}

} // namespace Velm
