/*
 * Posts each report to the notifier, then handles the caller's pending events unless a per-thread
 * counter is above zero.
 */
#include "services/progress/ProgressNotify.h"

#include "services/progress/ProgressEvents.h"
#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// Scopes whose reports only post; a pass of events that a report runs is one too.
thread_local int t_postOnlyScopes = 0;

void postAndProcess(QEvent* event)
{
    QCoreApplication::postEvent(ProgressNotifier::instance(), event, Qt::NormalEventPriority);
    if (t_postOnlyScopes > 0)
        return;
    // Takes the counter from 0 to 1, so a report made by a handler run below returns early instead
    // of nesting another pass.
    const ProgressFromEventLoop pass;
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

ProgressFromEventLoop::ProgressFromEventLoop()
{
    // A count, not a flag: when the inner of two scopes ends, 1 remains and reports still only
    // post.
    ++t_postOnlyScopes;
}

ProgressFromEventLoop::~ProgressFromEventLoop()
{
    --t_postOnlyScopes;
}
