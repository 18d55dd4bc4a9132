#pragma once
// Runs a lattice worker on a thread of its own, in the order the wrapping
// worker's thread follows: the thread's start runs the worker; finished
// reaches the receiver through a blocking queued connection, so the worker
// waits until the receiver's thread has taken the result; once start() has
// returned the worker is deleted on its thread, its end stops the thread, and
// the thread is deleted on the context's thread before done.
//
// Call on the thread that owns context (the GUI thread). The worker must have
// no parent; it and the thread are gone once done has been called. When the
// context is destroyed first (the page went away during a run) no handler
// runs, the worker's blocked hand-over is released, and the thread still ends
// and deletes itself. The handlers run on the context's thread.

#include <QVector3D>
#include <QVector>

#include <functional>

class QObject;
class QThread;

namespace VelmPlugin {

class LatticeWorker;

struct LatticeThreadHandlers
{
    std::function<void(const QVector<QVector3D>& vertices)> finished;
    std::function<void()> done; // after the thread has stopped
};

QThread* startLatticeWorkerThread(LatticeWorker* worker, QObject* context, const LatticeThreadHandlers& handlers);

} // namespace VelmPlugin
