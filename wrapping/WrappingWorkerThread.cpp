#include "wrapping/WrappingWorkerThread.h"

#include "services/threads/WorkerThread.h"
#include "wrapping/WrappingWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace Velm {

namespace {

class PreviewRelay;

// What the worker's thread and the receiver's thread share; under the mutex.
struct PreviewSlot
{
    QMutex mutex;
    PreviewRelay* relay = nullptr; // null once the relay is gone
    QVector<QVector3D> vertices;
    QVector<QVector3D> nodes;
    bool holding = false; // a shape waits to be shown
    bool queued = false;  // a delivery is posted or timed
    bool closed = false;  // the result has come: nothing more is shown
};

const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kDrawnEvent = QEvent::Type(QEvent::registerEventType());

// The receiver's side: lives on the context's thread, as the context's child.
class PreviewRelay : public QObject
{
public:
    using Show = std::function<void(const QVector<QVector3D>&, const QVector<QVector3D>&)>;

    PreviewRelay(std::shared_ptr<PreviewSlot> slot, Show show, QObject* context)
        : QObject(context), m_slot(std::move(slot)), m_show(std::move(show))
    {
        m_slot->relay = this;
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { deliver(); });
    }
    ~PreviewRelay() override
    {
        QMutexLocker lock(&m_slot->mutex);
        m_slot->relay = nullptr;
    }

    // The result has arrived: a shape still waiting would overwrite it.
    void close()
    {
        m_timer.stop();
        QMutexLocker lock(&m_slot->mutex);
        m_slot->closed = true;
        m_slot->holding = false;
        m_slot->vertices.clear();
        m_slot->nodes.clear();
    }

    // On the worker's thread: keeps the newest shape and posts a delivery
    // unless one is on its way.
    static void offer(const std::shared_ptr<PreviewSlot>& slot, const QVector<QVector3D>& vertices,
                      const QVector<QVector3D>& nodes)
    {
        QMutexLocker lock(&slot->mutex);
        if (!slot->relay || slot->closed)
            return;
        slot->vertices = vertices;
        slot->nodes = nodes;
        slot->holding = true;
        if (slot->queued)
            return;
        slot->queued = true;
        // Under the mutex: the relay cannot be deleted meanwhile, and the
        // event dies with it if it goes before the delivery.
        QCoreApplication::postEvent(slot->relay, new QEvent(kDeliverEvent));
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kDeliverEvent) {
            // A shape offered while the last one is still being drawn waits
            // for the drawing's end and the pause after it.
            if (m_drawingShape)
                m_deliveryWaits = true;
            else
                deliverAfterPause();
            return true;
        }
        if (e->type() == kDrawnEvent) {
            // Repaints are posted at low priority, so this comes after them.
            m_pause = std::max<qint64>(kPreviewPauseMilliseconds, kPreviewPauseFactor * m_drawing.elapsed());
            m_sinceDrawn.start();
            m_drawingShape = false;
            if (m_deliveryWaits) {
                m_deliveryWaits = false;
                deliverAfterPause();
            }
            return true;
        }
        return QObject::event(e);
    }

private:
    void deliver()
    {
        QVector<QVector3D> vertices, nodes;
        {
            QMutexLocker lock(&m_slot->mutex);
            m_slot->queued = false;
            if (!m_slot->holding || m_slot->closed)
                return;
            m_slot->holding = false;
            vertices.swap(m_slot->vertices);
            nodes.swap(m_slot->nodes);
        }
        m_drawing.start();
        m_drawingShape = true;
        m_show(vertices, nodes);
        QCoreApplication::postEvent(this, new QEvent(kDrawnEvent), Qt::LowEventPriority);
    }

    void deliverAfterPause()
    {
        const qint64 left = m_sinceDrawn.isValid() ? m_pause - m_sinceDrawn.elapsed() : 0;
        if (left > 0)
            m_timer.start(int(left));
        else
            deliver();
    }

    std::shared_ptr<PreviewSlot> m_slot;
    Show m_show;
    QTimer m_timer;
    QElapsedTimer m_drawing;
    QElapsedTimer m_sinceDrawn;
    qint64 m_pause = kPreviewPauseMilliseconds;
    bool m_drawingShape = false;
    bool m_deliveryWaits = false;
};

} // namespace

QThread* startWrappingWorkerThread(WrappingWorker* worker, QObject* context, const WrappingThreadHandlers& handlers)
{
    if (handlers.failed)
        QObject::connect(worker, &WrappingWorker::failed, context, handlers.failed, Qt::QueuedConnection);
    QPointer<PreviewRelay> relay;
    if (handlers.updated) {
        auto slot = std::make_shared<PreviewSlot>();
        relay = new PreviewRelay(slot, handlers.updated, context);
        QObject::connect(
            worker, &WrappingWorker::updated, worker,
            [slot](const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes) {
                PreviewRelay::offer(slot, vertices, nodes);
            },
            Qt::DirectConnection);
    }
    // Blocking: start() returns only once the result has been taken, so the
    // worker cannot be deleted while its result is still being read.
    QObject::connect(
        worker, &WrappingWorker::finished, context,
        [finished = handlers.finished, relay](const QVector<QVector3D>& vertices) {
            if (relay) {
                relay->close();
                relay->deleteLater();
            }
            if (finished)
                finished(vertices);
        },
        Qt::BlockingQueuedConnection);
    return startWorkerThread(
        worker, [worker] { worker->start(); }, context, handlers.done);
}

} // namespace Velm
