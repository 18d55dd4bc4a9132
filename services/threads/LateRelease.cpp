#include "services/threads/LateRelease.h"

#include "services/threads/WorkPriority.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace Velm {

namespace {

thread_local bool isReleaseThread = false;

class ReleaseThread
{
public:
    void handOver(std::unique_ptr<detail::LateRelease> release)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(release));
            ++m_handedOver;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::uint64_t target = m_handedOver;
        m_released.wait(lock, [&] { return m_destroyed >= target; });
    }

private:
    void run()
    {
        isReleaseThread = true;
        lowerThreadPriorityForWork();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_queue.empty(); });
            std::unique_ptr<detail::LateRelease> next = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            next.reset();
            lock.lock();
            ++m_destroyed;
            m_released.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_released;
    std::deque<std::unique_ptr<detail::LateRelease>> m_queue;
    std::uint64_t m_handedOver = 0;
    std::uint64_t m_destroyed = 0;
    std::thread m_thread; // last: started after the rest exists
};

ReleaseThread& releaseThread()
{
    // Never destroyed: the process's exit does not wait for what is left to be freed,
    // which the system takes back at once; it stays reachable from the queue, so a
    // leak check at exit finds nothing.
    static ReleaseThread* const thread = new ReleaseThread;
    return *thread;
}

} // namespace

namespace detail {

void handOver(std::unique_ptr<LateRelease> release)
{
    releaseThread().handOver(std::move(release));
}

} // namespace detail

void waitForLateReleases()
{
    releaseThread().wait();
}

bool onLateReleaseThread()
{
    return isReleaseThread;
}

} // namespace Velm
