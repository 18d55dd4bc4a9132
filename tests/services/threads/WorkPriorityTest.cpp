// Work threads run below the GUI thread, as the kernel reports their nice values: the
// worker threads of startWorkerThread with the OpenMP team they open, and the threads
// libraries start before main. The thread that runs the test is the process's main
// thread, as the GUI thread is in the program.
#include "services/threads/WorkPriority.h"
#include "services/threads/WorkerThread.h"
#include "tests/support/ThreadNice.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using testsupport::currentThreadId;
using testsupport::kernelNiceOfThread;

namespace {

int expectedWorkNice(int guiNice)
{
    return std::min(guiNice + 10, 19);
}

// The nice value of every thread that ran a member of the team, by thread.
using NiceByThread = std::map<pid_t, int>;

NiceByThread teamNices(int members)
{
    NiceByThread nices;
    std::mutex mutex;
    std::atomic<int> arrived{0};
#pragma omp parallel num_threads(members)
    {
        // Every member stays until all are there, so that each is a thread of its own.
        arrived.fetch_add(1);
        while (arrived.load() < omp_get_num_threads())
            std::this_thread::yield();
        const pid_t self = currentThreadId();
        const int nice = kernelNiceOfThread(self);
        std::lock_guard<std::mutex> lock(mutex);
        nices[self] = nice;
    }
    return nices;
}

} // namespace

// The GUI thread has opened an OpenMP team of its own before (libgomp keeps one per
// thread that opens teams): the worker's team is another, made from the lowered thread.
TEST(WorkPriority, AWorkerThreadAndTheOpenMpTeamItOpensRunBelowTheGuiThread)
{
    const pid_t gui = currentThreadId();
    const int guiNice = kernelNiceOfThread(gui);
    ASSERT_LT(guiNice, 19) << "the test runs at the lowest priority already";
    const NiceByThread guiTeam = teamNices(3);
    ASSERT_EQ(guiTeam.size(), 3u);
    for (const auto& [thread, nice] : guiTeam)
        EXPECT_EQ(nice, guiNice) << "the GUI thread's team, thread " << thread;

    pid_t worker = 0;
    int workerNice = 100;
    NiceByThread workerTeam;
    QObject context;
    bool done = false;
    Velm::startWorkerThread(
        new QObject,
        [&] {
            worker = currentThreadId();
            workerNice = kernelNiceOfThread(worker);
            workerTeam = teamNices(3);
        },
        &context,
        [&done] {
            done = true;
            QCoreApplication::exit(0);
        });
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });
    ASSERT_EQ(QCoreApplication::exec(), 0) << "the worker did not end";
    ASSERT_TRUE(done);

    EXPECT_NE(worker, gui);
    EXPECT_EQ(workerNice, expectedWorkNice(guiNice));
    ASSERT_EQ(workerTeam.size(), 3u);
    for (const auto& [thread, nice] : workerTeam) {
        EXPECT_EQ(guiTeam.count(thread), 0u) << "a thread of the GUI thread's team ran the worker's";
        EXPECT_EQ(nice, expectedWorkNice(guiNice)) << "the worker's team, thread " << thread;
    }
    EXPECT_EQ(kernelNiceOfThread(gui), guiNice);
}

// A thread a library started before main stands for OpenBLAS' BLAS threads. The call
// on the main thread lowers it and leaves the main thread, and a work call there changes
// nothing either; a second call leaves a lowered thread where it is.
TEST(WorkPriority, ThreadsStartedBeforeMainAreLoweredAndTheMainThreadIsNot)
{
    const pid_t gui = currentThreadId();
    const int guiNice = kernelNiceOfThread(gui);
    ASSERT_LT(guiNice, 19) << "the test runs at the lowest priority already";
    std::mutex mutex;
    std::condition_variable changed;
    pid_t library = 0;
    bool release = false;
    std::thread parked([&] {
        std::unique_lock<std::mutex> lock(mutex);
        library = currentThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return library != 0; });
    }
    EXPECT_EQ(kernelNiceOfThread(library), guiNice);

    Velm::lowerThreadsStartedBeforeMain();
    EXPECT_EQ(kernelNiceOfThread(library), expectedWorkNice(guiNice));
    Velm::lowerThreadsStartedBeforeMain();
    EXPECT_EQ(kernelNiceOfThread(library), expectedWorkNice(guiNice));
    Velm::lowerThreadPriorityForWork();
    EXPECT_EQ(kernelNiceOfThread(gui), guiNice);

    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    parked.join();
}
