#pragma once
// Runs the topological symmetry detection (TopologicalSymmetry.h) on a
// thread of its own and hands the pairs back by the finished signal, once
// per start(): empty when no symmetry was found and also when the detection
// failed (damaged polygon arrays, exhausted memory or any other exception on
// the worker's thread), so the caller always hears back and the process
// never ends from the worker.
//
// Ownership and threads: the worker holds private copies of the polygon
// arrays. startOnNewThread() creates the thread and does the whole wiring:
// thread started -> start(); finished -> receiver's slot as a blocking
// queued connection (the worker waits until the receiver's thread has taken
// the result, so that thread must never wait for the worker); once start()
// has returned the worker is deleted on its thread, and its end quits the
// thread, so it is gone before the thread's finished; the thread then
// deletes itself (services/threads/WorkerThread.h).
// Nobody keeps a pointer to either afterwards. Progress goes through the
// notify functions ("Starting symmetry detection...", then the detection's
// own "Detecting symmetry..." passes, then "Finishing symmetry detection...").

#include <QObject>
#include <QThread>
#include <QVector>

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
                                     void (Receiver::*slot)(const QVector<QVector<int>>&))
    {
        registerSymmetryPairsMetaTypes();
        connect(worker, &VSymmetryDetectionWorker::finished, receiver, slot, Qt::BlockingQueuedConnection);
        return startWorker(worker);
    }

    // The last run's pairs; read only after finished was received.
    QVector<QVector<int>> result() const { return m_result; }

public slots:
    void start();

signals:
    void finished(QVector<QVector<int>> symmetricPairs);

private:
    static QThread* startWorker(VSymmetryDetectionWorker* worker);

    QVector<int> m_polygonStarts;
    QVector<int> m_polygonVertexIndices;
    int m_startVertex;
    QVector<QVector<int>> m_result;
};

} // namespace Velm
