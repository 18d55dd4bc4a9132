/*
 * Runs the lattice worker on a thread of its own and directly on the caller's, and compares what
 * it delivers with a plain call of the computation on the same inputs. The threaded tests follow
 * the worker and its thread through QPointers, which turn null on deletion, to check the order of
 * result, teardown and final notice, and to see that a run whose receiver has gone calls no
 * handler. The direct tests rely on start() delivering the result before it returns.
 */
#include "modules/lattice/LatticeWorker.h"
#include "modules/lattice/LatticeDeformation.h"
#include "modules/lattice/LatticeWorkerThread.h"
#include "tests/modules/lattice/LatticeTestMeshes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using VelmPlugin::LatticeWorker;

namespace {

// The arrays original and deformed have equal length and correspond by index; points is
// independent of both.
struct Inputs
{
    QVector<QVector3D> points, original, deformed;
};

// Fixed seeds give the same data on every call, so an expected result can be computed separately.
// References shift by at most 0.2 per coordinate.
Inputs inputs(int points, int references)
{
    Inputs in{LatticeTest::randomPoints(points, 1, 1.5f), LatticeTest::randomPoints(references, 2), {}};
    in.deformed = in.original;
    const QVector<QVector3D> offsets = LatticeTest::randomPoints(references, 3, 0.2f);
    for (int i = 0; i < references; ++i)
        in.deformed[i] += offsets[i];
    return in;
}

} // namespace

TEST(LatticeWorkerThread, ResultArrivesOnTheCallersThreadAndWorkerAndThreadAreGoneBeforeDone)
{
    const Inputs in = inputs(3000, 400);
    const QVector<QVector3D> expected =
        VelmPlugin::computeLatticeDeformation(in.points, in.original, in.deformed, 4, nullptr);
    // Repeated: the teardown order must hold whichever thread runs first.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // Created without a parent and not deleted anywhere in this test: the thread's teardown
        // has to dispose of it, which the done handler checks.
        auto* worker = new LatticeWorker(in.points, in.original, in.deformed, 4);
        QPointer<LatticeWorker> watchedWorker(worker);
        QThread* computeThread = nullptr;
        // The direct connection runs the lambda in the thread that emits, which is how the
        // computing thread becomes known. A queued one would run in the worker's own thread as
        // well, but only through its event loop.
        QObject::connect(
            worker, &LatticeWorker::finished, worker, [&] { computeThread = QThread::currentThread(); },
            Qt::DirectConnection);
        QObject context;
        QEventLoop loop;
        QVector<QVector3D> result;
        QThread* resultThread = nullptr;
        bool workerGoneInDone = false, threadGoneInDone = false, done = false;
        QPointer<QThread> watchedThread;
        VelmPlugin::LatticeThreadHandlers handlers;
        handlers.finished = [&](const QVector<QVector3D>& v) {
            result = v;
            resultThread = QThread::currentThread();
        };
        handlers.done = [&] {
            // Read inside the handler itself, because afterwards the objects might have gone in
            // the meantime and a wrong order would pass unnoticed.
            workerGoneInDone = watchedWorker.isNull();
            threadGoneInDone = watchedThread.isNull();
            done = true;
            loop.quit();
        };
        watchedThread = VelmPlugin::startLatticeWorkerThread(worker, &context, handlers);
        // Ends the wait after a minute, so a run that never reports fails at the assertion instead
        // of hanging.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // If done has already run, its quit() came before exec() and had no effect, so entering
        // the loop now would last until the timeout.
        if (!done)
            loop.exec();
        ASSERT_TRUE(done);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(resultThread, QThread::currentThread());
        EXPECT_NE(computeThread, QThread::currentThread());
        EXPECT_TRUE(workerGoneInDone);
        EXPECT_TRUE(threadGoneInDone);
    }
}

TEST(LatticeWorkerThread, RunAbandonedByItsReceiverEndsWithoutHandlersAndFreesItsThread)
{
    const Inputs in = inputs(20000, 2000);
    // Gone during the computation, and gone while the worker waits in the
    // blocking hand-over of its result (the run takes far less than 500 ms).
    for (int delayMs : {0, 500}) {
        SCOPED_TRACE(delayMs);
        auto* worker = new LatticeWorker(in.points, in.original, in.deformed, 8);
        bool handlerRan = false;
        VelmPlugin::LatticeThreadHandlers handlers;
        handlers.finished = [&](const QVector<QVector3D>&) { handlerRan = true; };
        handlers.done = [&] { handlerRan = true; };
        auto context = std::make_unique<QObject>();
        QPointer<QThread> thread = VelmPlugin::startLatticeWorkerThread(worker, context.get(), handlers);
        // Sleeping handles no events on this thread, so a result handed over meanwhile stays
        // undelivered until the receiver has gone.
        QThread::msleep(delayMs);
        context.reset(); // the page goes away during the run
        QElapsedTimer clock;
        clock.start();
        while (thread && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // No event loop is running here, and processEvents() alone leaves deferred deletions
            // pending. Sending them explicitly lets objects released with deleteLater() on this
            // thread really go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(thread.isNull());
        EXPECT_FALSE(handlerRan);
    }
}

TEST(LatticeWorker, StartedDirectlyDeliversTheResultBeforeStartReturns)
{
    const Inputs in = inputs(500, 50);
    LatticeWorker worker(in.points, in.original, in.deformed, 1);
    QVector<QVector3D> result;
    QObject::connect(&worker, &LatticeWorker::finished, [&](const QVector<QVector3D>& v) { result = v; });
    worker.start();
    EXPECT_EQ(result, VelmPlugin::computeLatticeDeformation(in.points, in.original, in.deformed, 1, nullptr));
}

// A run whose cancel flag is set skips the points it has not reached: set before the
// start, every point comes back where it was (an uncancelled run moves them all).
TEST(LatticeWorker, CancelledRunLeavesThePointsItHadNotReached)
{
    const Inputs in = inputs(5000, 400);
    LatticeWorker moving(in.points, in.original, in.deformed, 4);
    QVector<QVector3D> moved;
    QObject::connect(&moving, &LatticeWorker::finished, [&](const QVector<QVector3D>& v) { moved = v; });
    moving.start();
    ASSERT_EQ(moved.size(), in.points.size());
    // Shows first that these inputs move each point. Without that, getting the points back
    // unchanged from the cancelled run would prove nothing.
    int unmoved = 0;
    for (int i = 0; i < moved.size(); ++i)
        unmoved += moved[i] == in.points[i] ? 1 : 0;
    EXPECT_EQ(unmoved, 0);

    LatticeWorker cancelled(in.points, in.original, in.deformed, 4);
    // Set before the start, so not even the first point is reached. The result still arrives, at
    // full length.
    cancelled.cancelToken().cancel();
    QVector<QVector3D> result;
    QObject::connect(&cancelled, &LatticeWorker::finished, [&](const QVector<QVector3D>& v) { result = v; });
    cancelled.start();
    EXPECT_EQ(result, in.points);
}
