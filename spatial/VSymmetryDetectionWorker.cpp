/*
 * Runs one symmetry detection on a worker thread and hands the pairs over through a signal.
 * startWorker() passes the object to the thread helper with start() as its job; start() searches,
 * then emits finished() whether the search succeeded, found nothing, was cancelled or threw. An
 * empty result stands for the last three alike.
 */
#include "spatial/VSymmetryDetectionWorker.h"

#include "services/progress/ProgressNotify.h"
#include "services/threads/WorkerThread.h"
#include "spatial/TopologicalSymmetry.h"

#include <QMetaType>
#include <QtDebug>

#include <exception>
#include <mutex>
#include <utility>

namespace Velm {

void registerSymmetryPairsMetaTypes()
{
    // Queued signals between threads need their argument types registered by name. The nested name
    // keeps the space in "> >" because Qt 5 normalises signatures that way.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<QVector<QVector<int>>>("QVector<QVector<int> >");
    });
}

VSymmetryDetectionWorker::VSymmetryDetectionWorker(const QVector<int>& polygonStarts,
                                                   const QVector<int>& polygonVertexIndices, int startVertex,
                                                   QObject* parent)
    : QObject(parent), m_polygonStarts(polygonStarts), m_polygonVertexIndices(polygonVertexIndices),
      m_startVertex(startVertex)
{}

VSymmetryDetectionWorker::~VSymmetryDetectionWorker() = default;

QThread* VSymmetryDetectionWorker::startWorker(VSymmetryDetectionWorker* worker, QObject* context,
                                               std::function<void()> done)
{
    // The job holds a bare pointer, so the worker must stay alive until start() has returned.
    return startWorkerThread(
        worker, [worker] { worker->start(); }, context, std::move(done));
}

void VSymmetryDetectionWorker::start()
{
    const QString starting = QStringLiteral("Starting symmetry detection...");
    notifyProgressRange(starting, 0, 100);
    notifyProgressValue(starting, 1);

    m_result.clear();
    // Anything thrown here would end the process from a thread nobody waits
    // on; the caller hears it as a detection that found nothing instead.
    try {
        TopologicalSymmetry::SearchControl control;
        control.cancel = m_cancel;
        // Pairs come only with a symmetry found; a cancelled search answers none.
        TopologicalSymmetry::detectTopologicalSymmetry(m_polygonStarts, m_polygonVertexIndices, m_startVertex, m_result,
                                                       control);
    } catch (const std::exception& e) {
        // A throw may leave the lists half filled; clearing them keeps partial pairs out of the
        // signal.
        m_result.clear();
        qWarning() << "Symmetry detection failed:" << e.what();
    } catch (...) {
        m_result.clear();
        qWarning() << "Symmetry detection failed";
    }

    const QString finishing = QStringLiteral("Finishing symmetry detection...");
    notifyProgressRange(finishing, 0, 100);
    notifyProgressValue(finishing, 100);
    emit finished(m_result);
    notifyProgressFinished();
}

} // namespace Velm
