// What is handed to releaseLater is destroyed after the call has returned, on
// another thread, in the order handed over, and waitForLateReleases returns
// once it has been. That thread is scheduled as work threads are, and the
// process's exit does not wait for it.
#include "services/threads/LateRelease.h"
#include "tests/support/ReleaseGate.h"
#include "tests/support/ThreadScheduling.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Where and in which order the handed-over objects were destroyed.
struct Log
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
};

// A large buffer whose destructor writes itself into the log.
struct Buffer
{
    Buffer(Log* log, int id) : log(log), id(id), values(std::size_t(1) << 22, 1.0) {}
    Buffer(Buffer&& other) noexcept
        : log(std::exchange(other.log, nullptr)), id(other.id), values(std::move(other.values))
    {}
    ~Buffer()
    {
        if (!log)
            return; // moved from
        std::lock_guard<std::mutex> lock(log->mutex);
        log->order.push_back(id);
        log->threads.push_back(std::this_thread::get_id());
    }
    Log* log;
    int id;
    std::vector<double> values;
};

using testsupport::Gate;

// Notes how the kernel schedules the thread that destroys it.
struct SchedulingNote
{
    testsupport::ThreadScheduling* seen = nullptr;
    explicit SchedulingNote(testsupport::ThreadScheduling* seen) : seen(seen) {}
    SchedulingNote(SchedulingNote&& other) noexcept : seen(std::exchange(other.seen, nullptr)) {}
    ~SchedulingNote()
    {
        if (seen)
            *seen = testsupport::kernelSchedulingOfThread(testsupport::currentThreadId());
    }
};

// Holds the thread that destroys it for good.
struct NeverDone
{
    bool armed = true;
    NeverDone() = default;
    NeverDone(NeverDone&& other) noexcept : armed(std::exchange(other.armed, false)) {}
    ~NeverDone()
    {
        while (armed)
            pause();
    }
};

} // namespace

// At nice 19, the lowest, the release thread hardly ran beside busy programs:
// it held a cancelled wrap's memory, and the allocator's locks it was
// preempted in, for seconds. It runs in the work threads' batch class at the
// caller's nice value.
TEST(LateRelease, TheReleaseThreadIsScheduledAsWorkThreadsAre)
{
    const testsupport::ThreadScheduling caller = testsupport::kernelSchedulingOfThread(testsupport::currentThreadId());
    ASSERT_EQ(caller.policy, SCHED_OTHER) << "the test runs in another class already";
    testsupport::ThreadScheduling seen;
    Velm::releaseLater(SchedulingNote(&seen));
    Velm::waitForLateReleases();
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.policy, SCHED_BATCH);
    EXPECT_EQ(seen.nice, caller.nice);
}

// A process that leaves while the release thread still destroys something
// (as a cancelled wrap's buffers are at the end of the run) ends at once,
// with its exit code: it did wait for the release thread, which beside busy
// programs kept the program there for seconds after the window had gone.
TEST(LateReleaseDeathTest, TheProcessExitsWithoutWaitingForTheRelease)
{
    // A child of its own, started afresh: a forked one would inherit a release
    // thread that the fork left behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Velm::releaseLater(NeverDone());
            // Ends the child, should its exit wait for the release thread.
            alarm(20);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(LateRelease, HandedOverObjectsAreDestroyedAfterTheCallOnAnotherThreadInOrder)
{
    Log log;
    std::promise<void> open;
    Velm::releaseLater(Gate{open.get_future().share()});
    Buffer first(&log, 1);
    Buffer second(&log, 2);
    Buffer third(&log, 3);
    Velm::releaseLater(std::move(first), std::move(second));
    Velm::releaseLater(std::move(third));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_TRUE(log.order.empty()) << "destroyed before the call returned";
    }
    EXPECT_TRUE(first.values.empty());
    EXPECT_TRUE(third.values.empty());
    open.set_value();
    Velm::waitForLateReleases();
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
    for (const std::thread::id& thread : log.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

// Many threads hand over at once: waitForLateReleases, called by each, returns
// only once what that thread handed over is gone.
TEST(LateRelease, AWaitReturnsOnceWhatWasHandedOverBeforeItIsDestroyed)
{
    Log log;
    std::vector<std::thread> threads;
    std::vector<int> seen(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                Velm::releaseLater(Buffer(&log, t * 10 + i));
            Velm::waitForLateReleases();
            std::lock_guard<std::mutex> lock(log.mutex);
            for (int id : log.order)
                seen[size_t(t)] += id / 10 == t;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(seen, (std::vector<int>(4, 5)));
}
