#pragma once
// Runs the topological symmetry detection (TopologicalSymmetry.h) on a
// thread of its own and hands the pairs back by the finished signal, once
// per start(): empty when no symmetry was found and also when the detection
// failed (damaged polygon arrays, exhausted memory or any other exception on
// the worker's thread) or was cancelled, so the caller always hears back and
// the process never ends from the worker.
//
// Cancelling: cancelToken() is the run's stop request; whoever starts the
// thread keeps a copy and may cancel it from any thread. The search reads it
// inside its loops (TopologicalSymmetry.h) and ends within a few of its
// steps, with an empty result.
//
// Ownership and threads: the worker holds private copies of the polygon
// arrays. startOnNewThread() creates the thread and does the whole wiring:
// thread started -> start(); finished -> receiver's slot as a blocking
// queued connection (the worker waits until the receiver's thread has taken
// the result, so that thread must never wait for the worker); once start()
// has returned the worker is deleted on its thread, and its end quits the
// thread, so it is gone before the thread's finished; the thread then
// deletes itself (services/threads/WorkerThread.h), and done, when given,
// runs on the receiver's thread once the thread has ended (not at all when
// the receiver is gone by then).
// Nobody keeps a pointer to either afterwards. Progress goes through the
// notify functions ("Starting symmetry detection...", then the detection's
// own "Detecting symmetry..." passes, then "Finishing symmetry detection...").

#include "services/threads/CancelToken.h"

#include <QObject>
#include <QThread>
#include <QVector>

#include <functional>
#include <utility>

namespace Velm {

// Makes QVector<QVector<int> > (and QVector<int>) usable in queued
// connections; harmless to call again.
void registerSymmetryPairsMetaTypes();

class VSymmetryDetectionWorker : public QObject
{
    Q_OBJECT

public:
    VSymmetryDetectionWorker(const QVector<int>& polygonStarts, const QVector<int>& polygonVertexIndices,
                             int startVertex, QObject* parent = nullptr);
    ~VSymmetryDetectionWorker() override;

    // Moves a parentless worker (created on the receiver's thread) to a new
    // thread, wires it as told above and starts the thread; answers the
    // thread, which deletes itself once finished.
    template <typename Receiver>
    static QThread* startOnNewThread(VSymmetryDetectionWorker* worker, Receiver* receiver,
                                     void (Receiver::*slot)(const QVector<QVector<int>>&),
                                     std::function<void()> done = {})
    {
        registerSymmetryPairsMetaTypes();
        connect(worker, &VSymmetryDetectionWorker::finished, receiver, slot, Qt::BlockingQueuedConnection);
        QObject* context = done ? receiver : nullptr;
        return startWorker(worker, context, std::move(done));
    }

    // The last run's pairs; read only after finished was received.
    QVector<QVector<int>> result() const { return m_result; }
    CancelToken cancelToken() const { return m_cancel; }

public slots:
    void start();

signals:
    void finished(QVector<QVector<int>> symmetricPairs);

private:
    static QThread* startWorker(VSymmetryDetectionWorker* worker, QObject* context, std::function<void()> done);

    QVector<int> m_polygonStarts;
    QVector<int> m_polygonVertexIndices;
    int m_startVertex;
    QVector<QVector<int>> m_result;
    CancelToken m_cancel;
};

} // namespace Velm
