/*
 * Runs an expiry action on a private thread unless destruction sets the shared flag first; one
 * mutex decides which side wins.
 */
#include "services/process/ProcessDeadline.h"

#include <chrono>
#include <utility>

ProcessDeadline::ProcessDeadline(int milliseconds, std::function<void()> expiry)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    m_thread = std::thread([this, deadline, expiry = std::move(expiry)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate absorbs spurious wake-ups and sees a disarm made before this wait began,
        // whose notification would be missed.
        if (m_disarmed.wait_until(lock, deadline, [this] { return m_done; }))
            return;
        // Still holding the lock: the destructor cannot disarm past this point.
        if (expiry)
            expiry();
    });
}

ProcessDeadline::~ProcessDeadline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_disarmed.notify_all();
    m_thread.join();
}
