// Writes a crash dump when the process receives a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGABRT), standing in for a minidump library that is not available on
// this platform. The dump is a small text file in the dump folder, named
// "orlim-<seconds>-<pid>-<n>.dmp": application version, signal, signal code, faulting
// address, process and thread ids, instruction pointer and a backtrace of the crashing
// thread.
//
// Only one handler may be installed at a time; installing a second one while the first is
// alive is refused (installed() answers false). Construct and destroy it on one thread,
// normally at start-up and exit. The dump itself is written from inside the signal handler
// of the crashing thread with async-signal-safe calls only (open, write, close,
// clock_gettime, getpid, raise, _exit and glibc's backtrace, which is loaded before the
// handler is armed). An alternate signal stack is set up for the constructing thread, so
// a stack overflow there is caught as well.
//
// After the dump, the callback decides: true means handled, and the process ends with
// _exit(128 + signal), without a core dump; false hands the signal to the action that
// was installed before (by default the system ends the process with the signal).
#pragma once

#include <QString>

class FatalSignalHandler
{
public:
    // Called inside the signal handler after a dump attempt: it must itself be
    // async-signal-safe. dumpId is the dump file's name without folder and extension.
    using DumpCallback = bool (*)(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

    FatalSignalHandler(const QString& dumpFolder, DumpCallback callback, void* context);
    ~FatalSignalHandler();
    FatalSignalHandler(const FatalSignalHandler&) = delete;
    FatalSignalHandler& operator=(const FatalSignalHandler&) = delete;

    bool installed() const { return m_installed; }
    QString dumpFolder() const { return m_dumpFolder; }

    // Writes a dump of the calling thread now, without crashing (signal 0). True when the
    // file was written completely. Does not call the callback.
    bool writeMinidump();

private:
    QString m_dumpFolder;
    bool m_installed = false;
};
