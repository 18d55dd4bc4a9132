// The window program runs the threads libraries start before main (OpenBLAS' BLAS threads,
// which serve the wrap's solver) in the work's batch class, as it runs its work threads,
// at the nice value the program started with, while the GUI thread and the thread that
// reads the display's events stay in the normal class, as the kernel reports them.
#include "tests/main/RealProgramSupport.h"
#include "tests/support/LittleEndianBytes.h"
#include "tests/support/ThreadScheduling.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <iterator>
#include <map>
#include <thread>

namespace {

struct ThreadSeen
{
    QString name;
    testsupport::ThreadScheduling scheduling;
};

std::map<qint64, ThreadSeen> threadsOf(qint64 pid)
{
    std::map<qint64, ThreadSeen> threads;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSeen seen;
        seen.name = QString::fromLocal8Bit(testbytes::readFile(tasks.filePath(task + "/comm")).trimmed());
        seen.scheduling = testsupport::kernelSchedulingOfThread(pid_t(task.toLongLong()), pid_t(pid));
        threads[task.toLongLong()] = seen;
    }
    return threads;
}

} // namespace

TEST(WorkPriorityInTheProgram, BlasThreadsStartedBeforeMainRunAsWorkBesideTheGuiThread)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "OpenBLAS starts no thread of its own on one processor";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_NO_FATAL_FAILURE(RealProgram::makeSampleWithProgram(root.path()));
    QProcessEnvironment environment = RealProgram::freshHomeEnvironment(root.path());
    // The main thread and one BLAS thread of OpenBLAS' own, made as the library loads.
    environment.insert("OPENBLAS_NUM_THREADS", "2");
    // A session bus address, as a desktop session has one: without it the D-Bus library
    // starts dbus-launch, and OpenBLAS ends its threads before any fork (to make them anew
    // at its next call, from the thread that calls), so that none started before main is left.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir(root.path()).filePath("no-bus"));
    const int startNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the test runs in another class already";

    qint64 pid = 0;
    std::map<qint64, ThreadSeen> threads;
    const RealProgram::ProgramRun run = RealProgram::runProgram(
        root.path(), QStringList(), environment,
        [&](const QProcess& process, const QString& log, qint64) {
            // The scene is read once the window's loop runs its start: every thread of
            // the start is there.
            if (!log.contains("File: Scan"))
                return true;
            pid = process.processId();
            threads = threadsOf(pid);
            return false;
        },
        50);
    ASSERT_TRUE(run.started);
    ASSERT_GT(pid, 0) << run.log.toStdString();
    QString listed;
    for (const auto& [thread, seen] : threads)
        listed += QString("%1 %2 nice %3 class %4\n")
                      .arg(thread)
                      .arg(seen.name)
                      .arg(seen.scheduling.nice)
                      .arg(seen.scheduling.policy);
    ASSERT_GE(threads.size(), 3u) << listed.toStdString();

    const auto main = threads.find(pid);
    ASSERT_NE(main, threads.end());
    EXPECT_EQ(main->second.scheduling.nice, startNice);
    EXPECT_EQ(main->second.scheduling.policy, SCHED_OTHER);
    // The first thread after the main one is the one OpenBLAS made before main.
    const auto blas = std::next(main);
    ASSERT_NE(blas, threads.end());
    EXPECT_EQ(blas->second.name, main->second.name) << "not a thread of the libraries' own:\n" << listed.toStdString();
    EXPECT_EQ(blas->second.scheduling.policy, SCHED_BATCH) << listed.toStdString();
    EXPECT_EQ(blas->second.scheduling.nice, startNice) << listed.toStdString();
    int eventReaders = 0;
    for (const auto& [thread, seen] : threads)
        if (seen.name == "QXcbEventQueue") {
            ++eventReaders;
            EXPECT_EQ(seen.scheduling.nice, startNice) << "thread " << thread;
            EXPECT_EQ(seen.scheduling.policy, SCHED_OTHER) << "thread " << thread;
        }
    EXPECT_EQ(eventReaders, 1);
}
