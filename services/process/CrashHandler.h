// Process-wide crash dumps: once armed with a folder, a fatal signal on any thread leaves
// a dump file there (see FatalSignalHandler for its content) before the process ends.
//
// The singleton is created on first use (thread-safe) and lives until program exit, when
// it removes its signal handlers. Arm it once at start-up, on the GUI thread; a second
// folder is ignored. By default a crash counts as handled once a dump was attempted: the
// process ends quietly with exit code 128 + signal and no core dump. With
// setReportCrashesToSystem(true) a crash whose dump failed goes on to the system's own
// handling.
#pragma once

#include <QString>

#include <atomic>
#include <memory>

class FatalSignalHandler;

class CrashHandler
{
public:
    static CrashHandler* instance();

    // Arms the handler for the folder; does nothing when armed already.
    void setDumpPath(const QString& path);
    // The armed folder, empty while unarmed.
    QString dumpPath() const;

    // Writes a dump of the calling thread now; false when unarmed or the write failed.
    bool writeMinidump();

    void setReportCrashesToSystem(bool report);

    // Runs inside the signal handler after the dump: async-signal-safe, so it logs nothing.
    static bool onMinidumpWritten(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

    ~CrashHandler();

private:
    CrashHandler();

    std::unique_ptr<FatalSignalHandler> m_handler;
    static std::atomic<bool> s_reportCrashesToSystem;
};

// The folder crash dumps go to: "CrashDumps/Orlim" under the user's generic data folder
// (~/.local/share, or $XDG_DATA_HOME), created with every missing parent, so that a first
// run in a new home picks the same folder as every later one. Empty when it cannot be
// created.
QString crashDumpFolder();
