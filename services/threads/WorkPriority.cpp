#include "services/threads/WorkPriority.h"

#ifdef __linux__
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace Velm {

#ifdef __linux__
namespace {

// On Linux a thread id names that one thread. The batch class has one static priority,
// 0; the thread's nice value stays as it is.
void toWorkClass(pid_t thread)
{
    if (sched_getscheduler(thread) != SCHED_OTHER)
        return;
    const sched_param onlyPriority{};
    sched_setscheduler(thread, SCHED_BATCH, &onlyPriority);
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
        toWorkClass(self);
}

void lowerThreadsStartedBeforeMain()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    const pid_t self = ownThreadId();
    while (const dirent* entry = readdir(tasks)) {
        const pid_t thread = pid_t(std::atol(entry->d_name));
        if (thread > 0 && thread != self)
            toWorkClass(thread);
    }
    closedir(tasks);
}

#else

void lowerThreadPriorityForWork() {}
void lowerThreadsStartedBeforeMain() {}

#endif

} // namespace Velm
