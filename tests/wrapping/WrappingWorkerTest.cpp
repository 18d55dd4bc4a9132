#include "wrapping/WrappingWorker.h"
#include "optimization/LargeBlockPool.h"
#include "services/progress/ProgressNotifier.h"
#include "services/threads/CancelToken.h"
#include "services/threads/LateRelease.h"
#include "tests/support/ReleaseGate.h"
#include "tests/support/WrapTestMeshes.h"
#include "wrapping/WrappingWorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QQuaternion>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using WrapTest::Mesh;

namespace {

Wrapping::WrappingParameters quick()
{
    Wrapping::WrappingParameters p;
    p.nSubdivisions = 2;
    p.nICPIterations = 2;
    p.nUsualLevMarIters = 5;
    p.nEndLevMarIters = 10;
    return p;
}

struct WorkerRun
{
    QVector<QVector3D> result;
    QString failure;
    int updates = 0;
    bool finished = false;
    bool done = false;
    QThread* resultThread = nullptr;
    QVector<QVector3D> lastUpdate;
};

// Runs the worker as the wrapping page does and waits for the thread to end;
// `onUpdate` runs after every intermediate shape has been counted.
WorkerRun runOnThread(Velm::WrappingWorker* worker, const std::function<void()>& onUpdate = {})
{
    WorkerRun run;
    QObject context;
    QEventLoop loop;
    Velm::WrappingThreadHandlers handlers;
    handlers.finished = [&](const QVector<QVector3D>& v) {
        run.result = v;
        run.finished = true;
        run.resultThread = QThread::currentThread();
    };
    handlers.failed = [&](const QString& message) { run.failure = message; };
    handlers.updated = [&](const QVector<QVector3D>& v, const QVector<QVector3D>&) {
        ++run.updates;
        run.lastUpdate = v;
        if (onUpdate)
            onUpdate();
    };
    handlers.done = [&] {
        run.done = true;
        loop.quit();
    };
    Velm::startWrappingWorkerThread(worker, &context, handlers);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return run;
}

Velm::WrappingWorker* makeWorker(const Mesh& base, const QMatrix4x4& baseMatrix, const Mesh& scan,
                                 const Wrapping::WrappingParameters& p = quick())
{
    return new Velm::WrappingWorker(base.vertices, base.triangles, baseMatrix, scan.vertices, WrapTest::normals(scan),
                                    QMatrix4x4(), scan.triangles, {}, {}, {}, p, 1.0f);
}

// Which of the shapes handed out a view was given, or -1 for none of them. Qt's
// vectors share their data among copies, and nothing on the way changes a shape,
// so the view holds the very data handed out: that tells the shapes apart also
// where their vertices are equal (a fit that has settled repeats its shape).
int handedOutAs(const QVector<QVector<QVector3D>>& handedOut, const QVector<QVector3D>& shape)
{
    for (int k = 0; k < handedOut.size(); ++k)
        if (handedOut[k].constData() == shape.constData())
            return k;
    return -1;
}

} // namespace

TEST(WrappingWorker, AlignedScanGivesBackTheBaseInItsOwnFrame)
{
    WrapTest::QuietDebug quiet;
    const Mesh base =
        WrapTest::mapped(WrapTest::icosphere(2), [](const QVector3D& v) { return v * 3.0f + QVector3D(1, 2, 3); });
    QMatrix4x4 alignment;
    alignment.translate(-4, 5, 0.5f);
    alignment.rotate(QQuaternion::fromAxisAndAngle(QVector3D(1, 1, 0), 40.0f));
    const Mesh scan = WrapTest::mapped(base, [&](const QVector3D& v) { return alignment.map(v); });

    Velm::WrappingWorker* worker = makeWorker(base, alignment, scan);
    EXPECT_TRUE(worker->verticesWrapped().isEmpty());
    const WorkerRun run = runOnThread(worker);
    ASSERT_TRUE(run.done);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.failure.isEmpty()) << run.failure.toStdString();
    EXPECT_EQ(run.resultThread, QCoreApplication::instance()->thread());
    ASSERT_EQ(run.result.size(), base.vertices.size());
    const float tolerance = 1e-4f * WrapTest::diagonal(base.vertices);
    for (int i = 0; i < base.vertices.size(); ++i)
        EXPECT_LT((run.result[i] - base.vertices[i]).length(), tolerance) << i;
    // Intermediate shapes come back in the base mesh's own coordinates as well.
    EXPECT_GE(run.updates, 1); // the first shape goes out at once, later ones coalesce
    ASSERT_EQ(run.lastUpdate.size(), base.vertices.size());
    EXPECT_LT((run.lastUpdate[0] - base.vertices[0]).length(), tolerance);
}

// A view that takes long to draw gets the newest shape when it is ready for
// one, not every shape in turn: at most one delivery waits at a time, shapes
// never come back in time, a pause follows each one, and nothing arrives after
// the result. The solver waits at one shape until the view has begun drawing a
// second, so that a second is shown however a busy machine paces the threads.
TEST(WrappingWorker, SlowViewGetsTheNewestShapesWithPausesAndNoneAfterTheResult)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(2);
    const Mesh scan = WrapTest::stretched(base);
    Wrapping::WrappingParameters p = quick();
    p.nICPIterations = 6; // two shapes or more per round
    Velm::WrappingWorker* worker = makeWorker(base, QMatrix4x4(), scan, p);

    // What the two threads share, under the mutex; `changed` tells of every change.
    QMutex mutex;
    QWaitCondition changed;
    QVector<QVector<QVector3D>> emitted; // every shape the worker hands out, numbered on its own thread
    int waitAt = -1;                     // the shape the solver waits at, before the view may have it
    bool waiting = false;                // the solver waits there
    int drawingsBegun = 0;
    bool ended = false; // the worker's end, seen on its own thread: a drawing waits for no shape after it
    QObject::connect(
        worker, &Velm::WrappingWorker::updated, worker,
        [&](const QVector<QVector3D>& v, const QVector<QVector3D>&) {
            QMutexLocker lock(&mutex);
            emitted.append(v);
            waiting = emitted.size() - 1 == waitAt;
            changed.wakeAll();
            // Bounded only so that a view that never draws again fails the test rather than hangs it.
            const QDeadlineTimer limit(60000);
            while (waiting && drawingsBegun < 2 && changed.wait(&mutex, limit)) {
            }
            waiting = false;
            lock.unlock();
            QThread::msleep(80); // a solver slow enough for further deliveries after the second
        },
        Qt::DirectConnection);
    const auto end = [&] {
        QMutexLocker lock(&mutex);
        ended = true;
        changed.wakeAll();
    };
    QObject::connect(
        worker, &Velm::WrappingWorker::finished, worker, [&](const QVector<QVector3D>&) { end(); },
        Qt::DirectConnection);
    QObject::connect(
        worker, &Velm::WrappingWorker::failed, worker, [&](const QString&) { end(); }, Qt::DirectConnection);
    struct Shown
    {
        qint64 start, end;
        QVector<QVector3D> vertices;
    };
    QVector<Shown> shown;
    QElapsedTimer clock;
    clock.start();
    qint64 resultAt = -1;
    QObject context;
    QEventLoop loop;
    Velm::WrappingThreadHandlers handlers;
    handlers.updated = [&](const QVector<QVector3D>& v, const QVector<QVector3D>&) {
        const qint64 start = clock.elapsed();
        // Drawing: 150 ms, and on until the solver has handed out two more shapes, so
        // that one of them is left behind. The first drawing lasts until the solver
        // waits at the shape after those two: the newest it has handed out is the
        // second of them, and nothing newer comes before the view has begun to show it.
        QMutexLocker lock(&mutex);
        const bool first = ++drawingsBegun == 1;
        const int before = emitted.size();
        if (first)
            waitAt = before + 2;
        changed.wakeAll();
        lock.unlock();
        QThread::msleep(150);
        lock.relock();
        while (!ended && (first ? !waiting : emitted.size() < before + 2))
            changed.wait(&mutex);
        lock.unlock();
        shown.append({start, clock.elapsed(), v});
    };
    handlers.finished = [&](const QVector<QVector3D>&) { resultAt = clock.elapsed(); };
    handlers.done = [&] { loop.quit(); };
    Velm::startWrappingWorkerThread(worker, &context, handlers);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_GE(resultAt, 0);
    // The first at once, the next after the first drawing and the pause after it.
    ASSERT_GE(shown.size(), 2);
    EXPECT_LT(shown.size(), emitted.size());
    ASSERT_GT(waitAt, 0);
    EXPECT_EQ(handedOutAs(emitted, shown[1].vertices), waitAt - 1) << "the second shape shown is not the newest";
    int previous = -1;
    for (int j = 0; j < shown.size(); ++j) {
        const int index = handedOutAs(emitted, shown[j].vertices);
        EXPECT_GT(index, previous) << "shape " << j << " is not one handed out after the shape before it";
        previous = std::max(previous, index);
        EXPECT_LT(shown[j].end, resultAt + 1);
        if (j > 0) { // the pause: the longer of the minimum and a multiple of the drawing (to the clocks' millisecond)
            const qint64 drawing = shown[j - 1].end - shown[j - 1].start - 1;
            EXPECT_GE(shown[j].start - shown[j - 1].end,
                      std::max<qint64>(Velm::kPreviewPauseMilliseconds, Velm::kPreviewPauseFactor * drawing) - 1);
        }
    }
    // Turning the loop on changes nothing: no shape was left waiting.
    const int count = shown.size();
    QEventLoop after;
    QTimer::singleShot(2 * Velm::kPreviewPauseMilliseconds, &after, &QEventLoop::quit);
    after.exec();
    EXPECT_EQ(shown.size(), count);
}

TEST(WrappingWorker, MeshInLargeUnitsIsNotTakenForASingularFrame)
{
    WrapTest::QuietDebug quiet;
    // A longest side of 2e5 makes the normalising scale's cube 1e-16.
    const Mesh base = WrapTest::mapped(WrapTest::icosphere(2), [](const QVector3D& v) { return v * 1e5f; });
    const WorkerRun run = runOnThread(makeWorker(base, QMatrix4x4(), base));
    ASSERT_TRUE(run.failure.isEmpty()) << run.failure.toStdString();
    ASSERT_EQ(run.result.size(), base.vertices.size());
    for (int i = 0; i < base.vertices.size(); ++i)
        EXPECT_LT((run.result[i] - base.vertices[i]).length(), 1e-5f * WrapTest::diagonal(base.vertices)) << i;
}

TEST(WrappingWorker, FramesThatCannotBeInvertedAreRefused)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(1);
    QMatrix4x4 flat;
    flat.scale(1, 1, 0);
    QMatrix4x4 zero;
    zero.scale(0);
    const Mesh point = WrapTest::mapped(base, [](const QVector3D&) { return QVector3D(1, 1, 1); });
    struct Case
    {
        const char* name;
        Mesh mesh;
        QMatrix4x4 matrix;
    };
    const Case cases[] = {
        {"flattening matrix", base, flat}, {"zero scale", base, zero}, {"mesh of one point", point, QMatrix4x4()}};
    for (const Case& c : cases) {
        const WorkerRun run = runOnThread(makeWorker(c.mesh, c.matrix, base));
        EXPECT_TRUE(run.done) << c.name;
        EXPECT_TRUE(run.finished) << c.name;
        EXPECT_FALSE(run.failure.isEmpty()) << c.name;
        EXPECT_TRUE(run.result.isEmpty()) << c.name;
    }
}

TEST(WrappingWorker, FailedFitReportsFailureAndHandsBackNothing)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(1);
    Wrapping::WrappingParameters p = quick();
    p.nNodesToUse = 0; // no graph can be built
    const WorkerRun run = runOnThread(makeWorker(base, QMatrix4x4(), base, p));
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.failure.isEmpty());
    EXPECT_TRUE(run.result.isEmpty());
}

TEST(WrappingWorker, ProgressStartsWithGraphBuildingAndEndsFinished)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(2);
    QStringList events;
    QObject context;
    ProgressNotifier* notifier = ProgressNotifier::instance();
    QObject::connect(notifier, &ProgressNotifier::rangeChanged, &context, [&](QString text, int lo, int hi) {
        events << QString("range %1 %2 %3").arg(text).arg(lo).arg(hi);
    });
    QObject::connect(notifier, &ProgressNotifier::finished, &context, [&] { events << "finished"; });
    const WorkerRun run = runOnThread(makeWorker(base, QMatrix4x4(), base));
    QCoreApplication::processEvents();
    ASSERT_TRUE(run.failure.isEmpty());
    EXPECT_EQ(events, (QStringList{"range Building nodes 0 100", "finished", "range Wrapping 0 100", "finished"}));
}

// The queued quit of the thread can reach it before its event loop has run the
// worker's deferred deletion; the thread's last clean-up then deletes the worker
// after finished. A pause on the worker's thread after the hand-over lets the
// quit arrive first, and a pause in finished keeps that clean-up back while done
// would run: done must still find the worker gone, every time.
TEST(WrappingWorker, WorkerIsGoneWhenDoneRunsWhateverTheThreadsOrder)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(1);
    QMatrix4x4 zero;
    zero.scale(0); // refused at once: the run is all teardown
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        Velm::WrappingWorker* worker = makeWorker(base, zero, base);
        QPointer<Velm::WrappingWorker> watched(worker);
        QObject context;
        QEventLoop loop;
        bool done = false;
        bool workerAliveInDone = true;
        Velm::WrappingThreadHandlers handlers;
        handlers.done = [&] {
            workerAliveInDone = !watched.isNull();
            done = true;
            loop.quit();
        };
        QThread* thread = Velm::startWrappingWorkerThread(worker, &context, handlers);
        QObject::connect(
            worker, &Velm::WrappingWorker::finished, worker, [] { QThread::msleep(30); }, Qt::DirectConnection);
        QObject::connect(
            thread, &QThread::finished, thread, [] { QThread::msleep(50); }, Qt::DirectConnection);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        ASSERT_TRUE(done);
        EXPECT_FALSE(workerAliveInDone);
    }
}

// The run's cancel token, cancelled by whoever started it: before the start nothing is
// built (no progress at all), during the fit (here from the receiver's thread, on the
// first shape it is shown) the run stops at its next check. Either way the run fails
// with the cancellation's message, hands back nothing and ends its thread.
TEST(WrappingWorker, CancelledRunFailsWithItsMessageAndHandsBackNothing)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(3);
    const Mesh scan = WrapTest::mapped(base, [](const QVector3D& v) { return v * QVector3D(1.15f, 0.9f, 1.0f); });
    for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(beforeStart ? "before the start" : "during the fit");
        Velm::WrappingWorker* worker = makeWorker(base, QMatrix4x4(), scan, Wrapping::WrappingParameters());
        const Velm::CancelToken cancel = worker->cancelToken();
        if (beforeStart)
            cancel.cancel();
        QStringList progress;
        QObject context;
        QObject::connect(ProgressNotifier::instance(), &ProgressNotifier::rangeChanged, &context,
                         [&progress](QString text, int, int) { progress << text; });
        const WorkerRun run = runOnThread(worker, [&cancel] { cancel.cancel(); });
        QCoreApplication::processEvents();
        ASSERT_TRUE(run.done);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.failure, "The wrapping was cancelled.");
        EXPECT_TRUE(run.result.isEmpty());
        if (beforeStart) {
            EXPECT_EQ(progress, QStringList());
            EXPECT_EQ(run.updates, 0);
        } else {
            EXPECT_GE(run.updates, 1);
        }
    }
}

// The late release of a cancelled run gives back that run's blocks only. A wrap
// started right after it, while the release thread is still held, keeps blocks
// of its own for its next system (the pool is the process's); the release, let
// go on during that wrap, leaves them as they were, and the wrap ends fitted.
// Both runs on this thread, the first cancelled at its first shape.
TEST(WrappingWorker, ACancelledRunsLateReleaseLeavesTheBlocksOfALaterWrapAlone)
{
    WrapTest::QuietDebug quiet;
    const Mesh base = WrapTest::icosphere(4);
    const Mesh scan = WrapTest::mapped(base, [](const QVector3D& v) { return v * QVector3D(1.15f, 0.9f, 1.0f); });
    SparseLMBackend::releaseKeptLargeBlocks();
    Velm::waitForLateReleases();
    std::promise<void> open;
    Velm::releaseLater(testsupport::Gate{open.get_future().share()});
    {
        std::unique_ptr<Velm::WrappingWorker> first(makeWorker(base, QMatrix4x4(), scan));
        const Velm::CancelToken cancel = first->cancelToken();
        QObject::connect(first.get(), &Velm::WrappingWorker::updated, [cancel] { cancel.cancel(); });
        first->start();
        ASSERT_EQ(first->errorMessage(), "The wrapping was cancelled.");
    }
    // One level: no analysis is made beside the fit, so nothing but the fit
    // takes blocks from the pool or gives them back.
    Wrapping::WrappingParameters oneLevel = quick();
    oneLevel.nSubdivisions = 1;
    std::unique_ptr<Velm::WrappingWorker> second(makeWorker(base, QMatrix4x4(), scan, oneLevel));
    bool released = false;
    std::size_t keptBefore = 0, keptAfter = 0;
    QObject::connect(second.get(), &Velm::WrappingWorker::updated, [&] {
        const std::size_t kept = SparseLMBackend::largeBlockPoolStatistics().keptBytes;
        if (released || kept == 0)
            return;
        keptBefore = kept;
        open.set_value();
        Velm::waitForLateReleases();
        keptAfter = SparseLMBackend::largeBlockPoolStatistics().keptBytes;
        released = true;
    });
    second->start();
    if (!released)
        open.set_value();
    ASSERT_TRUE(released);
    EXPECT_EQ(keptAfter, keptBefore);
    EXPECT_EQ(second->errorMessage(), QString());
    EXPECT_EQ(second->verticesWrapped().size(), base.vertices.size());
}
