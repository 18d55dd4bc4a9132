#pragma once
// Busy processes beside a test, for the tests of how the solver's threads
// meet a loaded machine: one spinning child per processor online, until the
// object dies. The children inherit the test's affinity mask, so they load
// only the processors the test may run on; there are as many as the machine
// has processors because the count of free processors
// (SparseLMBackend::freeProcessorCount) takes the machine's, so that it falls
// to one even for a test held to two of them (taskset).
//
// A child also dies with the thread that made it (PR_SET_PDEATHSIG): a test
// that crashes leaves no process spinning. Make and destroy the object on one
// thread. Needs orlim_optimization in the program that includes it.

#include "optimization/BlasThreads.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace OrlimTest {

class BusyNeighbours
{
public:
    BusyNeighbours()
    {
        const pid_t parent = getpid();
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < processors; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0); // the test ended before the signal was asked for
                for (volatile unsigned spin = 0;; spin = spin + 1) {
                }
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyNeighbours()
    {
        for (pid_t child : m_children)
            kill(child, SIGKILL);
        for (pid_t child : m_children)
            waitpid(child, nullptr, 0);
    }
    BusyNeighbours(const BusyNeighbours&) = delete;
    BusyNeighbours& operator=(const BusyNeighbours&) = delete;

    // Waits until the kernel counts the children as runnable, which leaves
    // a single processor free. False when it never does (a kernel whose
    // counts cannot be read): after half a minute rather than never.
    bool waitUntilOneProcessorIsFree() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (SparseLMBackend::freeProcessorCount(0) > 1) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    std::vector<pid_t> m_children;
};

} // namespace OrlimTest
