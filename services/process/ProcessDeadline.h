// A bound on a wait that must not hold the program: while a ProcessDeadline lives, a
// thread of its own waits for the deadline, and if the object still lives then it runs
// the expiry action, which is meant to end the process (the window's shutdown removes
// the host's lock marker and leaves with the run's exit code, writing nothing). The
// destructor disarms it: once it has returned the action has not run and never will; a
// destructor reached while the action runs waits for it (which then never returns).
//
//   {
//       const ProcessDeadline deadline(400, [code] { removeLockFile(); std::_Exit(code); });
//       waitForTheWorkersToEnd(); // may never return
//   }
//
// The action runs on the deadline's thread, with the waiting thread still inside its
// wait: it must not touch what that thread owns. Make and destroy the object on one
// thread. No failure.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ProcessDeadline
{
public:
    ProcessDeadline(int milliseconds, std::function<void()> expiry);
    ~ProcessDeadline();
    ProcessDeadline(const ProcessDeadline&) = delete;
    ProcessDeadline& operator=(const ProcessDeadline&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};
