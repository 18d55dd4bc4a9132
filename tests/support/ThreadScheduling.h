#pragma once
// How the kernel schedules a thread, as it reports it: the nice value and the scheduling
// class in /proc/<process>/task/<thread>/stat (Linux), read independently of the calls
// that set them.
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

inline pid_t currentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

struct ThreadScheduling
{
    bool found = false; // false: no such thread (any more)
    char state = '?';   // R, S, D, ..., Z or X for a thread that has ended but is not reaped yet
    int nice = 0;
    int policy = -1; // SCHED_OTHER, SCHED_BATCH, ...
    bool running() const { return found && state != 'Z' && state != 'X'; }
};

// The scheduling of one thread of a process (by default this one).
inline ThreadScheduling kernelSchedulingOfThread(pid_t thread, pid_t process = 0)
{
    char path[96];
    if (process > 0)
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", int(process), int(thread));
    else
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
    ThreadScheduling seen;
    FILE* file = std::fopen(path, "r");
    if (!file)
        return seen;
    char text[1024];
    const size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = '\0';
    // The fields after the parenthesised name (which may hold spaces) start with the
    // third, the state; the nice value is the nineteenth, the class the forty-first.
    const char* field = std::strrchr(text, ')');
    if (!field)
        return seen;
    ++field;
    for (int number = 3; number <= 41; ++number) {
        while (*field == ' ')
            ++field;
        if (!*field)
            return seen;
        if (number == 3)
            seen.state = *field;
        if (number == 19)
            seen.nice = std::atoi(field);
        if (number == 41) {
            seen.policy = std::atoi(field);
            seen.found = true;
        }
        while (*field && *field != ' ')
            ++field;
    }
    return seen;
}

} // namespace testsupport
