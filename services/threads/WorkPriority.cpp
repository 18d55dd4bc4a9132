#include "services/threads/WorkPriority.h"

#ifdef __linux__
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#endif

namespace Velm {

#ifdef __linux__
namespace {

// On Linux PRIO_PROCESS with a thread id names that one thread.
int niceOf(pid_t thread)
{
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? value : 0;
}

int workNice()
{
    return std::min(niceOf(getpid()) + kWorkNiceIncrement, 19);
}

void lowerToWork(pid_t thread, int target)
{
    if (niceOf(thread) < target)
        setpriority(PRIO_PROCESS, id_t(thread), target);
}

pid_t ownThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

} // namespace

void lowerThreadPriorityForWork()
{
    const pid_t self = ownThreadId();
    if (self != getpid())
        lowerToWork(self, workNice());
}

void lowerThreadsStartedBeforeMain()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    const pid_t self = ownThreadId();
    const int target = workNice();
    while (const dirent* entry = readdir(tasks)) {
        const pid_t thread = pid_t(std::atol(entry->d_name));
        if (thread > 0 && thread != self)
            lowerToWork(thread, target);
    }
    closedir(tasks);
}

#else

void lowerThreadPriorityForWork() {}
void lowerThreadsStartedBeforeMain() {}

#endif

} // namespace Velm
