#pragma once
// The scheduling priority of a thread as the kernel reports it: the nice value in
// /proc/self/task/<thread>/stat (Linux), read independently of the calls that set it.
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

// The nice value of one of this process's threads; 100 when it cannot be read (no such
// thread), which no thread has (the kernel keeps them within -20..19).
inline int kernelNiceOfThread(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(thread));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 100;
    char text[1024];
    const size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = '\0';
    // The fields after the parenthesised name (which may hold spaces) start with the
    // third, the state; the nice value is the nineteenth.
    const char* field = std::strrchr(text, ')');
    if (!field)
        return 100;
    ++field;
    for (int number = 3; number <= 19; ++number) {
        while (*field == ' ')
            ++field;
        if (number == 19)
            return std::atoi(field);
        while (*field && *field != ' ')
            ++field;
    }
    return 100;
}

} // namespace testsupport
