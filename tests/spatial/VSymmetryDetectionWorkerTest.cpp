// The detection worker on its own thread: the result reaches the receiver on
// the GUI thread while the worker still exists, then worker and thread delete
// themselves; failures arrive as an empty result.
#include "spatial/VSymmetryDetectionWorker.h"

#include "tests/spatial/SymmetryThreadTestSupport.h"
#include "tests/support/SymmetryTestMeshes.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using Velm::VSymmetryDetectionWorker;
using Pairs = QVector<QVector<int>>;
using namespace SymmetryThreadTestSupport;

namespace {

class Receiver : public QObject
{
public:
    void onFinished(const Pairs& pairs)
    {
        received = pairs;
        receivedOn = QThread::currentThread();
        workerAliveAtReceipt = !*workerDeleted;
        ++calls;
        if (onReceipt)
            onReceipt();
    }
    Pairs received{{-1}};
    QThread* receivedOn = nullptr;
    bool workerAliveAtReceipt = false;
    int calls = 0;
    std::atomic<bool>* workerDeleted = nullptr;
    std::function<void()> onReceipt;
};

struct DetectionRun
{
    Receiver receiver;
    std::atomic<bool> workerDeleted{false};
    std::atomic<QThread*> ranOn{nullptr};
    QPointer<QThread> thread;

    void start(const QVector<int>& starts, const QVector<int>& indices)
    {
        receiver.workerDeleted = &workerDeleted;
        auto* worker = new VSymmetryDetectionWorker(starts, indices, 1);
        QObject::connect(worker, &QObject::destroyed, [this] { workerDeleted = true; });
        QObject::connect(
            worker, &VSymmetryDetectionWorker::finished, worker, [this] { ranOn = QThread::currentThread(); },
            Qt::DirectConnection);
        thread = VSymmetryDetectionWorker::startOnNewThread(worker, &receiver, &Receiver::onFinished);
    }
    bool waitForEnd()
    {
        return waitUntil([this] { return receiver.calls > 0 && workerDeleted && thread.isNull(); });
    }
};

} // namespace

TEST(VSymmetryDetectionWorker, ResultCrossesToTheGuiThreadThenWorkerAndThreadDeleteThemselves)
{
    const QVector<QVector<int>> grid = SymmetryTestMeshes::quadGrid(3, 2);
    QVector<int> starts{0};
    QVector<int> indices;
    for (const QVector<int>& p : grid) {
        for (int v : p)
            indices.append(v - 1);
        starts.append(indices.size());
    }
    ProgressTexts progress;
    DetectionRun run;
    run.start(starts, indices);
    ASSERT_NE(run.thread.data(), nullptr);
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.receiver.calls, 1);
    EXPECT_EQ(run.receiver.receivedOn, QThread::currentThread());
    EXPECT_NE(run.ranOn.load(), QThread::currentThread());
    EXPECT_NE(run.ranOn.load(), nullptr);
    EXPECT_TRUE(run.receiver.workerAliveAtReceipt);
    EXPECT_EQ(run.receiver.received,
              (Pairs{{2, 3, 7, 6, 4, 8, 11, 10, 5, 1, 12, 9}, {3, 2, 6, 7, 1, 5, 10, 11, 8, 4, 9, 12}}));
    waitUntil([&] { return progress.ranges.contains("Finishing symmetry detection..."); });
    EXPECT_EQ(progress.folded(), (QStringList{"Starting symmetry detection...", "Detecting symmetry...",
                                              "Finishing symmetry detection..."}));
}

TEST(VSymmetryDetectionWorker, DamagedArraysArriveAsAnEmptyResult)
{
    struct Case
    {
        QVector<int> starts;
        QVector<int> indices;
    };
    const Case cases[] = {
        {{0, 3, 50}, {0, 1, 2, 0, 2, 3}},
        {{0, 3, 6}, {0, 1, 2, 0, -9, 3}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        DetectionRun run;
        run.start(c.starts, c.indices);
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_EQ(run.receiver.calls, 1);
        EXPECT_TRUE(run.receiver.received.isEmpty());
    }
}

TEST(VSymmetryDetectionWorker, StartOnTheCallingThreadEmitsOnceWithTheResult)
{
    VSymmetryDetectionWorker worker({0, 3, 6}, {0, 1, 2, 0, 2, 3}, 1);
    QList<Pairs> emitted;
    QObject::connect(&worker, &VSymmetryDetectionWorker::finished, [&](const Pairs& p) { emitted << p; });
    worker.start();
    ASSERT_EQ(emitted.size(), 1);
    EXPECT_EQ(emitted[0], (Pairs{{2, 3, 1, 4}, {4, 3, 1, 2}}));
    EXPECT_EQ(worker.result(), emitted[0]);
}

// The worker must be destroyed inside the thread's loop, before the thread
// reports finished: a quit that overtook the worker's deferred deletion would
// leave the deletion to the thread's clean-up after finished, while whoever
// listens to finished may already be tearing down. A pause on the worker's
// thread after the hand-over (a call it runs while reporting progress) lets the
// quit arrive first.
TEST(VSymmetryDetectionWorker, WorkerIsDestroyedBeforeTheThreadFinishes)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        DetectionRun run;
        auto* pause = new QObject;
        run.receiver.onReceipt = [pause] {
            QMetaObject::invokeMethod(
                pause,
                [pause] {
                    QThread::msleep(50);
                    pause->deleteLater();
                },
                Qt::QueuedConnection);
        };
        run.start({0, 3, 6}, {0, 1, 2, 0, 2, 3});
        pause->moveToThread(run.thread.data());
        std::atomic<bool> workerGoneAtFinish{false};
        // The result waits for this thread, so the worker's thread cannot have finished yet.
        QObject::connect(
            run.thread.data(), &QThread::finished, run.thread.data(),
            [&run, &workerGoneAtFinish] { workerGoneAtFinish = run.workerDeleted.load(); }, Qt::DirectConnection);
        ASSERT_TRUE(run.waitForEnd());
        EXPECT_TRUE(workerGoneAtFinish);
    }
}
