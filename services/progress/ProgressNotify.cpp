#include "services/progress/ProgressNotify.h"

#include "services/progress/ProgressEvents.h"
#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {
void postAndProcess(QEvent* event)
{
    QCoreApplication::postEvent(ProgressNotifier::instance(), event, Qt::NormalEventPriority);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

void notifyProgressRange(const QString& text, int minimum, int maximum)
{
    postAndProcess(new ProgressRangeChangedEvent(minimum, maximum, text));
}

void notifyProgressValue(const QString& text, int value)
{
    postAndProcess(new ProgressValueChangedEvent(value, text));
}

void notifyProgressFinished()
{
    postAndProcess(new ProgressFinishedEvent);
}
