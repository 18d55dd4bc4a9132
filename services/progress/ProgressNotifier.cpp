/*
 * Creates one shared receiver on demand and turns the events posted to it into signals. Callers
 * find it through an atomic pointer, and a mutex serialises its creation. Qt then delivers each
 * event to event() on the notifier's thread, where the signal is emitted.
 */
#include "services/progress/ProgressNotifier.h"

#include "services/progress/ProgressEvents.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<ProgressNotifier*> g_instance{nullptr};
}

ProgressNotifier* ProgressNotifier::instance()
{
    ProgressNotifier* notifier = g_instance.load(std::memory_order_acquire);
    if (notifier)
        return notifier;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    // Read again under the lock, since another thread may have created the notifier after the
    // first load.
    notifier = g_instance.load(std::memory_order_acquire);
    if (!notifier) {
        notifier = new ProgressNotifier;
        // A notifier first reached from a worker would otherwise live on that
        // thread and lose every report once the worker ends.
        if (QCoreApplication* app = QCoreApplication::instance())
            notifier->moveToThread(app->thread());
        // Published last, with release ordering, so a thread that loads the pointer finds the
        // notifier built and already moved.
        g_instance.store(notifier, std::memory_order_release);
    }
    return notifier;
}

void ProgressNotifier::release()
{
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

bool ProgressNotifier::event(QEvent* e)
{
    switch (static_cast<int>(e->type())) {
    case ProgressRangeChangedEvent::kType: {
        auto* range = static_cast<ProgressRangeChangedEvent*>(e);
        emit rangeChanged(range->text, range->minimum, range->maximum);
        break;
    }
    case ProgressValueChangedEvent::kType: {
        auto* value = static_cast<ProgressValueChangedEvent*>(e);
        emit valueChanged(value->text, value->value);
        break;
    }
    case ProgressFinishedEvent::kType:
        emit finished();
        break;
    default:
        break;
    }
    return true;
}
