#include "services/progress/ProgressNotifier.h"
#include "services/progress/ProgressNotify.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QVector>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace {

struct Report
{
    QString kind;
    QString text;
    int a = 0;
    int b = 0;
    QThread* thread = nullptr;
};

// Records every signal of the notifier with the thread it was emitted on.
class Recorder
{
public:
    Recorder()
    {
        ProgressNotifier* n = ProgressNotifier::instance();
        m_connections << QObject::connect(n, &ProgressNotifier::rangeChanged, [this](QString t, int lo, int hi) {
            reports.push_back({"range", t, lo, hi, QThread::currentThread()});
        });
        m_connections << QObject::connect(n, &ProgressNotifier::valueChanged, [this](QString t, int v) {
            reports.push_back({"value", t, v, 0, QThread::currentThread()});
        });
        m_connections << QObject::connect(n, &ProgressNotifier::finished, [this]() {
            reports.push_back({"finished", QString(), 0, 0, QThread::currentThread()});
        });
    }
    ~Recorder()
    {
        for (const auto& c : m_connections)
            QObject::disconnect(c);
    }

    // Runs the GUI thread's event loop until `count` reports arrived or time is up.
    void waitFor(int count)
    {
        QElapsedTimer timer;
        timer.start();
        while (reports.size() < count && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QVector<Report> reports;

private:
    QVector<QMetaObject::Connection> m_connections;
};

} // namespace

TEST(ProgressNotifierTest, ReportsOnGuiThreadArriveAtOnceInOrder)
{
    Recorder rec;
    notifyProgressRange("Loading", 0, 10);
    ASSERT_EQ(rec.reports.size(), 1) << "a report on the notifier's thread is delivered by the call itself";
    notifyProgressValue("Loading part 2", 42); // outside the range: passed on unclamped
    notifyProgressFinished();
    ASSERT_EQ(rec.reports.size(), 3);
    EXPECT_EQ(rec.reports[0].kind, "range");
    EXPECT_EQ(rec.reports[0].text, "Loading");
    EXPECT_EQ(rec.reports[0].a, 0);
    EXPECT_EQ(rec.reports[0].b, 10);
    EXPECT_EQ(rec.reports[1].kind, "value");
    EXPECT_EQ(rec.reports[1].text, "Loading part 2");
    EXPECT_EQ(rec.reports[1].a, 42);
    EXPECT_EQ(rec.reports[2].kind, "finished");
    for (const Report& r : rec.reports)
        EXPECT_EQ(r.thread, QCoreApplication::instance()->thread());
}

TEST(ProgressNotifierTest, ReportsFromWorkerThreadsArriveOnNotifierThreadInPostedOrder)
{
    Recorder rec;
    const int kThreads = 3;
    const int kValues = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            const QString text = QString("worker %1").arg(t);
            notifyProgressRange(text, 0, kValues);
            for (int v = 0; v < kValues; ++v)
                notifyProgressValue(text, v);
            notifyProgressFinished();
        });
    }
    for (auto& w : workers)
        w.join();
    const int expected = kThreads * (kValues + 2);
    rec.waitFor(expected);
    ASSERT_EQ(rec.reports.size(), expected);

    // Per worker (told apart by text) the range comes first and the values follow in order.
    QVector<int> nextValue(kThreads, -1);
    int finishedCount = 0;
    for (const Report& r : rec.reports) {
        EXPECT_EQ(r.thread, QCoreApplication::instance()->thread());
        if (r.kind == "finished") {
            ++finishedCount;
            continue;
        }
        const int t = r.text.section(' ', 1).toInt();
        if (r.kind == "range") {
            EXPECT_EQ(nextValue[t], -1);
            EXPECT_EQ(r.b, kValues);
            nextValue[t] = 0;
        } else {
            EXPECT_EQ(r.a, nextValue[t]) << "worker " << t;
            ++nextValue[t];
        }
    }
    EXPECT_EQ(finishedCount, kThreads);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(nextValue[t], kValues);
}

TEST(ProgressNotifierTest, NotifierFirstReachedFromWorkerLivesOnApplicationThread)
{
    // Run alone (as CTest does) this is the first use of the notifier.
    std::thread([] { notifyProgressValue("early", 5); }).join();
    EXPECT_EQ(ProgressNotifier::instance()->thread(), QCoreApplication::instance()->thread());
    Recorder rec;
    std::thread([] { notifyProgressValue("later", 6); }).join();
    rec.waitFor(1);
    ASSERT_FALSE(rec.reports.isEmpty());
    EXPECT_EQ(rec.reports.last().text, "later");
}

TEST(ProgressNotifierTest, InstanceIsOneObjectForConcurrentCallers)
{
    ProgressNotifier* mine = ProgressNotifier::instance();
    std::vector<std::future<ProgressNotifier*>> others;
    for (int i = 0; i < 8; ++i)
        others.push_back(std::async(std::launch::async, [] { return ProgressNotifier::instance(); }));
    for (auto& f : others)
        EXPECT_EQ(f.get(), mine);
}

TEST(ProgressNotifierTest, SwallowsEventsOfOtherTypes)
{
    Recorder rec;
    QEvent other(static_cast<QEvent::Type>(QEvent::User + 50));
    EXPECT_TRUE(ProgressNotifier::instance()->event(&other));
    QEvent timer(QEvent::Timer);
    EXPECT_TRUE(ProgressNotifier::instance()->event(&timer));
    EXPECT_TRUE(rec.reports.isEmpty());
}

// A report made by a handler of an earlier report's pass only posts: the pass does not
// nest, so it cannot go on with events posted after it began, which would hold the
// user's input back while reports keep coming. Here every report makes the next one, up
// to ten: a handler run by the test's own pass may start one pass by its report, but the
// handlers of that pass only post, so no handler runs more than two deep.
TEST(ProgressNotifierTest, AReportFromAPassOnlyPostsAndArrivesInTheNextPass)
{
    int depth = 0, deepest = 0, arrived = 0;
    const QMetaObject::Connection chain =
        QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::valueChanged, [&](QString, int value) {
            ++arrived;
            ++depth;
            deepest = std::max(deepest, depth);
            if (value < 10)
                notifyProgressValue("Chain", value + 1);
            --depth;
        });
    notifyProgressValue("Chain", 1);
    EXPECT_EQ(arrived, 1);
    for (int pass = 0; pass < 20 && arrived < 10; ++pass)
        QCoreApplication::processEvents();
    QObject::disconnect(chain);
    EXPECT_EQ(arrived, 10);
    EXPECT_LE(deepest, 2);
}

// Reports made while a ProgressFromEventLoop lives only post; the loop's next pass
// delivers them, in order. Once it is gone a report is delivered by the call again.
TEST(ProgressNotifierTest, ReportsFromAnEventLoopOnlyPost)
{
    Recorder rec;
    {
        const ProgressFromEventLoop fromLoop;
        notifyProgressRange("Tiles", 0, 3);
        notifyProgressValue("Tiles", 1);
        EXPECT_TRUE(rec.reports.isEmpty());
        QCoreApplication::processEvents();
        ASSERT_EQ(rec.reports.size(), 2);
        EXPECT_EQ(rec.reports[0].kind, "range");
        EXPECT_EQ(rec.reports[1].kind, "value");
    }
    notifyProgressFinished();
    ASSERT_EQ(rec.reports.size(), 3);
    EXPECT_EQ(rec.reports[2].kind, "finished");
}
