#include "services/process/ProcessDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

// Disarmed in time: the action never runs, and the destructor does not wait for the
// deadline (a minute here; the test would hang on a destructor that did).
TEST(ProcessDeadline, DisarmedBeforeTheDeadlineNeverActs)
{
    std::atomic<bool> acted{false};
    {
        const ProcessDeadline deadline(60000, [&acted] { acted = true; });
    }
    EXPECT_FALSE(acted);
}

// A wait that outlives the deadline: the action runs while the waiting thread is still
// inside its wait, on another thread; the wait here ends only once the action ran.
TEST(ProcessDeadline, ActsWhileTheWaitStillRuns)
{
    std::promise<std::thread::id> acted;
    std::future<std::thread::id> actedOn = acted.get_future();
    {
        const ProcessDeadline deadline(1, [&acted] { acted.set_value(std::this_thread::get_id()); });
        actedOn.wait(); // the wait that never returns by itself
    }
    EXPECT_NE(actedOn.get(), std::this_thread::get_id());
}
