#pragma once
// A thing to hand to the late release that holds the thread destroying it until the
// test opens the gate: what was handed over after it is then still alive, and the
// test can look at it. Destroyed on the thread that made it (a release that frees at
// once, in the caller), it does not wait, which would wait for itself; the test then
// fails on what it checks instead of hanging.
#include <future>
#include <thread>

namespace testsupport {

struct Gate
{
    std::shared_future<void> open;
    std::thread::id maker = std::this_thread::get_id();
    ~Gate()
    {
        if (open.valid() && std::this_thread::get_id() != maker)
            open.wait();
    }
};

} // namespace testsupport
