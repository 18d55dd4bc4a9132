// Runs a wrapping worker on a thread of its own with the wiring the wrapping
// page uses: the thread's start runs the worker; finished reaches the
// receiver through a blocking queued connection, so the worker waits until
// the receiver's thread has taken the result; once start() has returned the
// worker is deleted on its thread, its end stops the thread, and the thread is
// deleted on the context's thread before done; updates arrive queued.
//
// Call on the thread that owns context (the GUI thread). The worker must have
// no parent; it and the thread are gone once done has been called, whatever
// order the threads run in. When the context is destroyed first, no handler
// runs and the thread still deletes itself. The handlers run on the context's
// thread.
#pragma once

#include <QVector3D>
#include <QVector>

#include <functional>

class QObject;
class QThread;

namespace Velm {

class WrappingWorker;

struct WrappingThreadHandlers
{
    std::function<void(const QVector<QVector3D>& vertices)> finished;
    std::function<void(const QString& message)> failed;
    std::function<void(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes)> updated;
    std::function<void()> done; // after the thread has stopped
};

QThread* startWrappingWorkerThread(WrappingWorker* worker, QObject* context, const WrappingThreadHandlers& handlers);

} // namespace Velm
