/*
 * Drives a progress proxy by its slots and by futures, and records what arrives at the
 * process-wide notifier. A future's reports pass through the event loop before the notifier sees
 * them, so tests that compare exact values pump events before looking. The usual order is
 * setFuture, then setSubRange if values are to be scaled, then waitForFinished. Futures built by
 * hand must be reported finished before that wait, since it blocks until they are.
 */
#include "mesh/ProgressNotifierProxy.h"

#include "services/progress/ProgressNotifier.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <QThread>
#include <QVector>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Collects what reaches the process-wide notifier, as "range", "value" or "finished".
class Sink
{
public:
    Sink()
    {
        ProgressNotifier* n = ProgressNotifier::instance();
        m_c << QObject::connect(n, &ProgressNotifier::rangeChanged, [this](QString t, int lo, int hi) {
            events << QString("range %1 %2 %3").arg(t).arg(lo).arg(hi);
        });
        m_c << QObject::connect(n, &ProgressNotifier::valueChanged, [this](QString t, int v) {
            events << QString("value %1 %2").arg(t).arg(v);
            values << v;
        });
        m_c << QObject::connect(n, &ProgressNotifier::finished, [this]() { events << "finished"; });
    }
    // The notifier outlives the sink and the lambdas hold this, so the connections must end here
    // or later signals would reach a destroyed object.
    ~Sink()
    {
        for (const auto& c : m_c)
            QObject::disconnect(c);
    }
    QStringList events;
    QVector<int> values;

private:
    QVector<QMetaObject::Connection> m_c;
};

// Several passes, because handling one event can post another that a single pass might leave
// waiting.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Progress values of a future are rate-limited by Qt; space them out so each arrives.
void reportProgress(QFutureInterface<void>& fi, int value)
{
    QThread::msleep(60);
    fi.setProgressValue(value);
    settle();
}

TEST(ProgressNotifierProxyTest, SlotsForwardToNotifier)
{
    Sink sink;
    ProgressNotifierProxy proxy(true);
    proxy.changeRange("Loading", 0, 100);
    // 150 lies above the announced 100 and still goes through unclamped.
    proxy.changeValue("Loading", 150);
    proxy.finish();
    // A second finish is forwarded too; repeats are not filtered.
    proxy.finish();
    settle();
    EXPECT_EQ(sink.events, (QStringList{"range Loading 0 100", "value Loading 150", "finished", "finished"}));
}

TEST(ProgressNotifierProxyTest, SubRangeMapsFutureProgressWithTruncation)
{
    Sink sink;
    QFutureInterface<void> fi;
    fi.reportStarted();
    fi.setProgressRange(0, 4);
    ProgressNotifierProxy proxy(true);
    proxy.setFuture(fi.future(), "Stage", false);
    proxy.setSubRange(10, 20);
    settle();
    sink.values.clear(); // the watcher first reports the state it found
    for (int v : {1, 3, 4})
        reportProgress(fi, v);
    fi.reportFinished();
    proxy.waitForFinished();
    // 10 + 10 * 1/4 = 12.5 -> 12; 10 + 10 * 3/4 = 17.5 -> 17; 20.
    EXPECT_EQ(sink.values, (QVector<int>{12, 17, 20}));
    EXPECT_TRUE(sink.events.contains("value Stage 12"));
}

TEST(ProgressNotifierProxyTest, WithoutSubRangeFutureProgressPassesUnchanged)
{
    Sink sink;
    QFutureInterface<void> fi;
    fi.reportStarted();
    // 500 of 1000 must arrive as 500, not as a percentage.
    fi.setProgressRange(0, 1000);
    ProgressNotifierProxy proxy(true);
    proxy.setFuture(fi.future(), "Raw", true);
    settle();
    sink.values.clear(); // the watcher first reports the state it found
    for (int v : {7, 500})
        reportProgress(fi, v);
    fi.reportFinished();
    proxy.waitForFinished();
    EXPECT_EQ(sink.values, (QVector<int>{7, 500}));
}

TEST(ProgressNotifierProxyTest, DisabledProxySendsNothingAndStillWaits)
{
    Sink sink;
    // Atomic because pool threads count in parallel.
    std::atomic<int> done{0};
    QVector<int> items(64);
    ProgressNotifierProxy proxy(false);
    proxy.changeRange("Hidden", 0, 100);
    proxy.setFuture(QtConcurrent::map(items,
                                      [&](int&) {
                                          QThread::msleep(1);
                                          ++done;
                                      }),
                    "Hidden", true);
    proxy.setSubRange(0, 50);
    proxy.changeValue("Hidden", 3);
    proxy.waitForFinished();
    // Being disabled silences the signals but not the wait: all 64 items must be done when it
    // returns.
    EXPECT_EQ(done.load(), items.size());
    proxy.finish();
    settle();
    EXPECT_TRUE(sink.events.isEmpty());
}

TEST(ProgressNotifierProxyTest, WaitReturnsWhenFutureFinishedBeforeTheWait)
{
    ProgressNotifierProxy proxy(true);
    QVector<int> items(4);
    proxy.setFuture(QtConcurrent::map(items, [](int& x) { x = 1; }), "Quick", false);
    QThread::msleep(50);
    // A report between setFuture and the wait processes the watcher's finished().
    proxy.changeValue("Quick", 1);
    settle();
    // The finished signal has been handled by now, so a wait that needed a fresh one would never
    // return.
    proxy.waitForFinished();
    EXPECT_EQ(items, QVector<int>(4, 1));
}

TEST(ProgressNotifierProxyTest, WaitsForRunningMapOnThePool)
{
    Sink sink;
    // 200 items of at least 200 microseconds each, 40 ms of work in total, make it likely that the
    // map is still running when the wait begins.
    QVector<int> items(200);
    ProgressNotifierProxy proxy(true);
    proxy.changeRange("Pool", 0, 100);
    proxy.setFuture(QtConcurrent::map(items,
                                      [](int& x) {
                                          QThread::usleep(200);
                                          x = 2;
                                      }),
                    "Pool", false);
    proxy.setSubRange(0, 50);
    proxy.waitForFinished();
    EXPECT_EQ(items, QVector<int>(200, 2));
    settle();
    // How many values arrive depends on timing, so just their bounds are checked: the sub-range
    // maps full progress to 50.
    for (int v : sink.values) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 50);
    }
}

} // namespace
