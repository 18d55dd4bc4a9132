// Work threads run in the batch class at the GUI thread's nice value, as the kernel
// reports them: the worker threads of startWorkerThread with the OpenMP team they open,
// and the threads libraries start before main. Their share of the processors is the GUI
// thread's (the nice value), only their preference at wake-up is given up (the class).
// The thread that runs the test is the process's main thread, as the GUI thread is in
// the program.
#include "services/threads/WorkPriority.h"
#include "services/threads/WorkerThread.h"
#include "tests/support/ThreadScheduling.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using testsupport::currentThreadId;
using testsupport::kernelSchedulingOfThread;
using testsupport::ThreadScheduling;

namespace {

// How every thread that ran a member of the team is scheduled, by thread.
using SchedulingByThread = std::map<pid_t, ThreadScheduling>;

SchedulingByThread teamScheduling(int members)
{
    SchedulingByThread seen;
    std::mutex mutex;
    std::atomic<int> arrived{0};
#pragma omp parallel num_threads(members)
    {
        // Every member stays until all are there, so that each is a thread of its own.
        arrived.fetch_add(1);
        while (arrived.load() < omp_get_num_threads())
            std::this_thread::yield();
        const pid_t self = currentThreadId();
        const ThreadScheduling scheduling = kernelSchedulingOfThread(self);
        std::lock_guard<std::mutex> lock(mutex);
        seen[self] = scheduling;
    }
    return seen;
}

// The GUI's own: the normal class at the nice value the test started with.
void expectAsTheGui(const ThreadScheduling& seen, int guiNice, const char* what)
{
    EXPECT_TRUE(seen.found) << what;
    EXPECT_EQ(seen.policy, SCHED_OTHER) << what;
    EXPECT_EQ(seen.nice, guiNice) << what;
}

// A work thread's: the batch class at the GUI thread's nice value, so the same share.
void expectAsWork(const ThreadScheduling& seen, int guiNice, const char* what)
{
    EXPECT_TRUE(seen.found) << what;
    EXPECT_EQ(seen.policy, SCHED_BATCH) << what;
    EXPECT_EQ(seen.nice, guiNice) << what;
}

} // namespace

// The GUI thread has opened an OpenMP team of its own before (libgomp keeps one per
// thread that opens teams): the worker's team is another, made from the lowered thread.
TEST(WorkPriority, AWorkerThreadAndTheOpenMpTeamItOpensRunAsWorkBesideTheGuiThread)
{
    const pid_t gui = currentThreadId();
    const ThreadScheduling guiAtStart = kernelSchedulingOfThread(gui);
    ASSERT_EQ(guiAtStart.policy, SCHED_OTHER) << "the test runs in another class already";
    const int guiNice = guiAtStart.nice;
    const SchedulingByThread guiTeam = teamScheduling(3);
    ASSERT_EQ(guiTeam.size(), 3u);
    for (const auto& [thread, seen] : guiTeam)
        expectAsTheGui(seen, guiNice, "the GUI thread's team");

    pid_t worker = 0;
    ThreadScheduling workerSeen;
    SchedulingByThread workerTeam;
    QObject context;
    bool done = false;
    Velm::startWorkerThread(
        new QObject,
        [&] {
            worker = currentThreadId();
            workerSeen = kernelSchedulingOfThread(worker);
            workerTeam = teamScheduling(3);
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
    expectAsWork(workerSeen, guiNice, "the worker");
    ASSERT_EQ(workerTeam.size(), 3u);
    for (const auto& [thread, seen] : workerTeam) {
        EXPECT_EQ(guiTeam.count(thread), 0u) << "a thread of the GUI thread's team ran the worker's";
        expectAsWork(seen, guiNice, "the worker's team");
    }
    expectAsTheGui(kernelSchedulingOfThread(gui), guiNice, "the GUI thread");
}

// A thread a library started before main stands for OpenBLAS' BLAS threads. The call
// on the main thread puts it in the work's class and leaves the main thread, and a work
// call there changes nothing either; a second call leaves the thread where it is.
TEST(WorkPriority, ThreadsStartedBeforeMainRunAsWorkAndTheMainThreadDoesNot)
{
    const pid_t gui = currentThreadId();
    const ThreadScheduling guiAtStart = kernelSchedulingOfThread(gui);
    ASSERT_EQ(guiAtStart.policy, SCHED_OTHER) << "the test runs in another class already";
    const int guiNice = guiAtStart.nice;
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
    expectAsTheGui(kernelSchedulingOfThread(library), guiNice, "the library's thread at its start");

    Velm::lowerThreadsStartedBeforeMain();
    expectAsWork(kernelSchedulingOfThread(library), guiNice, "the library's thread");
    Velm::lowerThreadsStartedBeforeMain();
    expectAsWork(kernelSchedulingOfThread(library), guiNice, "the library's thread, called again");
    Velm::lowerThreadPriorityForWork();
    expectAsTheGui(kernelSchedulingOfThread(gui), guiNice, "the main thread");

    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    parked.join();
}
