/*
 * Switches OpenBLAS's thread count for a scope, and derives thread counts from the processors, the
 * OpenMP limit and the current load. The load comes from /proc as the system's runnable threads
 * less this process's own, a momentary figure, so two calls in a row can differ.
 */
#include "optimization/BlasThreads.h"

#include <dirent.h>
#include <unistd.h>

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
void openblas_set_num_threads(int threads);
int openblas_get_num_threads(void);
}

namespace SparseLMBackend {

namespace {

// Runnable threads system-wide ("procs_running" of /proc/stat); -1 unread.
int runnableThreads()
{
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file)
        return -1;
    char line[256];
    int running = -1;
    // A line longer than the buffer arrives in pieces; a piece that does not start with the key
    // fails the match and the loop goes on.
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "procs_running %d", &running) == 1)
            break;
    std::fclose(file);
    return running;
}

// This process's threads in state R; -1 unread.
int ownRunnableThreads()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int running = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%.20s/stat", entry->d_name);
        // A thread can end between the directory read and this open; it is then skipped, not
        // treated as a failure.
        FILE* file = std::fopen(path, "r");
        if (!file)
            continue;
        char text[512];
        const size_t size = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[size] = '\0';
        // The state follows the parenthesised name, which may hold spaces.
        const char* close = std::strrchr(text, ')');
        if (close && close[1] == ' ' && close[2] == 'R')
            ++running;
    }
    closedir(tasks);
    return running;
}

} // namespace

BlasThreadScope::BlasThreadScope(int threads)
{
    if (threads <= 0)
        return;
    m_previous = openblas_get_num_threads();
    // When the count is already right nothing is set, and the destructor restores nothing.
    if (m_previous != threads) {
        openblas_set_num_threads(threads);
        m_changed = true;
    }
}

BlasThreadScope::~BlasThreadScope()
{
    if (m_changed)
        openblas_set_num_threads(m_previous);
}

int BlasThreadScope::currentThreads()
{
    return openblas_get_num_threads();
}

int blasThreadsForLoad(int maximum)
{
    // The current OpenBLAS setting is a cap, so inside a scope that set 1 the result is 1. Call
    // this before opening the scope whose count it is to choose.
    return std::max(1, std::min(freeProcessorCount(maximum), openblas_get_num_threads()));
}

int freeProcessorCount(int maximum)
{
    maximum = maximum <= 0 ? omp_get_max_threads() : std::min(maximum, omp_get_max_threads());
    // Keeps the upper bound of the clamp below from falling under its lower bound of 1.
    maximum = std::max(maximum, 1);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int all = runnableThreads();
    const int own = ownRunnableThreads();
    if (online <= 0 || all < 0 || own < 0)
        return maximum;
    // The two counts are read one after the other and can disagree, so a negative difference means
    // no other load. With 8 online, 5 runnable and 2 of those own, 3 are others and 5 processors
    // are free; a maximum of 4 then gives 4.
    const int others = std::max(all - own, 0);
    return int(std::clamp<long>(online - others, 1, maximum));
}

int solverTeamSize(int processors, int maximum)
{
    const int team = std::max(processors, 1);
    return maximum > 0 ? std::min(team, maximum) : team;
}

int solverTeamSize(int maximum)
{
    // OpenMP's limit (OMP_NUM_THREADS, by default every processor of the
    // affinity mask) caps the team as it caps any other.
    const int limit = omp_get_max_threads();
    return solverTeamSize(omp_get_num_procs(), maximum > 0 ? std::min(maximum, limit) : limit);
}

} // namespace SparseLMBackend
