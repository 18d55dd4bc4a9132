/*
 * Passes progress on to the notifier and lets the calling thread wait for a future without
 * freezing its reports. setFuture attaches the watcher, and waitForFinished runs the local loop in
 * which the watcher's signals arrive: progress goes to handleFutureProgressChanged, finished ends
 * the loop. A sub-range has to be set after a setFuture that takes the range, because that call
 * turns it off.
 */
#include "mesh/ProgressNotifierProxy.h"

#include "services/progress/ProgressNotify.h"

ProgressNotifierProxy::ProgressNotifierProxy(bool reportingEnabled, QObject* parent)
    : QObject(parent), m_reportingEnabled(reportingEnabled)
{
    // With reporting off there is no loop, so waitForFinished must not touch m_loop and blocks on
    // the watcher instead.
    if (!m_reportingEnabled)
        return;
    m_loop = std::make_unique<QEventLoop>();
    connect(&m_watcher, &QFutureWatcher<void>::progressValueChanged, this,
            &ProgressNotifierProxy::handleFutureProgressChanged);
    connect(&m_watcher, &QFutureWatcher<void>::finished, m_loop.get(), &QEventLoop::quit);
}

ProgressNotifierProxy::~ProgressNotifierProxy()
{
    // Destroying the loop while the watcher still exists also cuts the connection to its quit().
    m_loop.reset();
}

void ProgressNotifierProxy::setFuture(const QFuture<void>& future, const QString& text, bool takeRange)
{
    if (m_watcher.future() != future)
        m_watcher.setFuture(future);
    if (!m_reportingEnabled)
        return;
    m_text = text;
    if (takeRange) {
        m_minimum = future.progressMinimum();
        m_maximum = future.progressMaximum();
        m_subRangeActive = false;
    }
}

void ProgressNotifierProxy::setSubRange(int from, int to)
{
    if (!m_reportingEnabled)
        return;
    m_from = from;
    m_to = to;
    m_subRangeActive = true;
}

void ProgressNotifierProxy::waitForFinished()
{
    if (!m_reportingEnabled) {
        m_watcher.waitForFinished();
        return;
    }
    // The watcher's finished() may already have been delivered, for instance
    // by the event processing of a progress report made since setFuture; the
    // loop would then wait for a quit that never comes.
    if (m_watcher.isFinished())
        return;
    // User input is held back while waiting, so it cannot start other work in the middle of the
    // operation.
    m_loop->exec(QEventLoop::ExcludeUserInputEvents);
}

void ProgressNotifierProxy::changeRange(QString text, int min, int max)
{
    if (!m_reportingEnabled)
        return;
    m_minimum = min;
    m_maximum = max;
    // Later reports from the watched future carry this text too.
    m_text = text;
    notifyProgressRange(text, min, max);
}

void ProgressNotifierProxy::changeValue(QString text, int value)
{
    if (m_reportingEnabled)
        notifyProgressValue(text, value);
}

void ProgressNotifierProxy::finish()
{
    if (m_reportingEnabled)
        notifyProgressFinished();
}

void ProgressNotifierProxy::handleFutureProgressChanged()
{
    if (!m_reportingEnabled)
        return;
    const int progress = m_watcher.progressValue();
    int value = progress;
    if (m_subRangeActive) {
        const int maximum = m_watcher.progressMaximum();
        // A future without a progress range has nothing to map.
        const float fraction = maximum != 0 ? float(progress) / float(maximum) : 0.0f;
        // With a sub-range of 20 to 60, progress 50 of 200 gives the fraction 0.25 and the value
        // 30; fractions of a step are cut off.
        value = m_from + int(float(m_to - m_from) * fraction);
    }
    notifyProgressValue(m_text, value);
}
