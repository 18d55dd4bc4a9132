#include "services/progress/ProgressNotify.h"

#include "services/progress/ProgressEvents.h"
#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// Passes of this thread's events running from a report, and scopes whose
// reports only post.
thread_local int t_passes = 0;
thread_local int t_postOnlyScopes = 0;

void postAndProcess(QEvent* event)
{
    QCoreApplication::postEvent(ProgressNotifier::instance(), event, Qt::NormalEventPriority);
    if (t_passes > 0 || t_postOnlyScopes > 0)
        return;
    ++t_passes;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --t_passes;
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

ProgressFromEventLoop::ProgressFromEventLoop()
{
    ++t_postOnlyScopes;
}

ProgressFromEventLoop::~ProgressFromEventLoop()
{
    --t_postOnlyScopes;
}
