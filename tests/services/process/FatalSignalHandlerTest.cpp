#include "services/process/FatalSignalHandler.h"
#include "services/process/CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks; GCC ships no header that declares them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define ORLIM_TEST_ALLOCATION_HOOKS 1
#endif

// Named, exported and never inlined, so the backtrace of a crash can be recognised.
extern "C" __attribute__((noinline)) void orlimTestCrashHere(volatile int* address)
{
    *address = 1;
}

extern "C" __attribute__((noinline)) void orlimTestRaiseHere(int sig)
{
    raise(sig);
    // Keeps the call from becoming a tail call, which would drop this frame.
    asm volatile("" ::: "memory");
}

namespace {

using ::testing::HasSubstr;

#ifdef ORLIM_TEST_ALLOCATION_HOOKS
// Ends the process at once, with 99, when memory is taken on the alternate signal
// stack, that is inside the handler.
void endIfTakenOnSignalStack(const volatile void*, size_t)
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK))
        syscall(SYS_exit_group, 99);
}

// The runtime installs hooks only in pairs.
void ignoreFree(const volatile void*) {}
#endif

QStringList dumpsIn(const QString& folder)
{
    return QDir(folder).entryList({"*.dmp"}, QDir::Files);
}

QString onlyDump(const QString& folder)
{
    const QStringList dumps = dumpsIn(folder);
    EXPECT_EQ(dumps.size(), 1) << dumps.join(' ').toStdString();
    if (dumps.isEmpty())
        return QString();
    QFile file(folder + "/" + dumps.first());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLocal8Bit(file.readAll());
}

// Death tests run in a forked child; the crash must not reach the parent.
class FatalSignalHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    // The child starts from the system's default action, as the program does, so a
    // signal passed on ends it with that signal.
    static void armInChild(const QString& folder)
    {
        signal(SIGSEGV, SIG_DFL);
        signal(SIGABRT, SIG_DFL);
        CrashHandler::instance()->setDumpPath(folder);
    }

    QTemporaryDir m_dumps;
};

TEST_F(FatalSignalHandlerTest, RaisedSegvLeavesReadableDump)
{
    EXPECT_EXIT(
        {
            armInChild(m_dumps.path());
            orlimTestRaiseHere(SIGSEGV);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    const QString dump = onlyDump(m_dumps.path());
    EXPECT_THAT(dump.toStdString(), HasSubstr("Orlim crash dump\n"));
    EXPECT_THAT(dump.toStdString(), HasSubstr("Version: " ORLIM_VERSION "\n"));
    EXPECT_THAT(dump.toStdString(), HasSubstr("Signal: 11 SIGSEGV\n"));
    EXPECT_THAT(dump.toStdString(), HasSubstr("Address: none\n"));
    EXPECT_THAT(dump.toStdString(), HasSubstr("orlimTestRaiseHere"));
    EXPECT_THAT(dump.toStdString(), HasSubstr("End of dump\n"));
}

TEST_F(FatalSignalHandlerTest, FaultRecordsAddressAndCrashingThread)
{
    EXPECT_EXIT(
        {
            armInChild(m_dumps.path());
            std::thread worker([] { orlimTestCrashHere(reinterpret_cast<volatile int*>(0x28)); });
            worker.join();
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    const QString dump = onlyDump(m_dumps.path());
    EXPECT_THAT(dump.toStdString(), HasSubstr("Address: 0x0000000000000028\n"));
    EXPECT_THAT(dump.toStdString(), HasSubstr("orlimTestCrashHere"));
    // The worker, not the main thread, crashed.
    QString process, thread;
    for (const QString& line : dump.split('\n')) {
        if (line.startsWith("Process: "))
            process = line.mid(9);
        if (line.startsWith("Thread: "))
            thread = line.mid(8);
    }
    EXPECT_FALSE(process.isEmpty());
    EXPECT_FALSE(thread.isEmpty());
    EXPECT_NE(process, thread);
}

TEST_F(FatalSignalHandlerTest, AbortIsDumpedToo)
{
    EXPECT_EXIT(
        {
            armInChild(m_dumps.path());
            std::abort();
        },
        ::testing::ExitedWithCode(128 + SIGABRT), "");
    EXPECT_THAT(onlyDump(m_dumps.path()).toStdString(), HasSubstr("Signal: 6 SIGABRT\n"));
}

TEST_F(FatalSignalHandlerTest, SecondDumpFolderIsIgnored)
{
    QTemporaryDir other;
    EXPECT_EXIT(
        {
            armInChild(m_dumps.path());
            CrashHandler::instance()->setDumpPath(other.path());
            if (CrashHandler::instance()->dumpPath() != m_dumps.path())
                _exit(1);
            orlimTestRaiseHere(SIGSEGV);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    EXPECT_EQ(dumpsIn(m_dumps.path()).size(), 1);
    EXPECT_TRUE(dumpsIn(other.path()).isEmpty());
}

TEST_F(FatalSignalHandlerTest, FailedDumpGoesToSystemOnlyWhenAsked)
{
    const QString missing = m_dumps.path() + "/missing";
    // By default a crash counts as handled even when the dump could not be written.
    EXPECT_EXIT(
        {
            armInChild(missing);
            orlimTestRaiseHere(SIGSEGV);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    EXPECT_EXIT(
        {
            armInChild(missing);
            CrashHandler::instance()->setReportCrashesToSystem(true);
            orlimTestRaiseHere(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // A written dump still counts as handled with the flag set.
    EXPECT_EXIT(
        {
            armInChild(m_dumps.path());
            CrashHandler::instance()->setReportCrashesToSystem(true);
            orlimTestRaiseHere(SIGSEGV);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    EXPECT_EQ(dumpsIn(m_dumps.path()).size(), 1);
}

// A fatal signal can come while its thread holds the allocator's lock (a fault inside
// malloc, or a signal sent from outside): a handler that took memory on its way out
// would wait for that lock for ever instead of ending the process.
TEST_F(FatalSignalHandlerTest, TheHandlerTakesNoMemory)
{
#ifndef ORLIM_TEST_ALLOCATION_HOOKS
    GTEST_SKIP() << "the allocation hooks come with the AddressSanitizer build";
#else
    EXPECT_EXIT(
        {
            armInChild(m_dumps.path());
            if (!__sanitizer_install_malloc_and_free_hooks(endIfTakenOnSignalStack, ignoreFree))
                _exit(1);
            orlimTestRaiseHere(SIGSEGV);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    EXPECT_EQ(dumpsIn(m_dumps.path()).size(), 1);
#endif
}

TEST_F(FatalSignalHandlerTest, OnlyOneHandlerAndPreviousActionsComeBack)
{
    struct sigaction before
    {};
    sigaction(SIGSEGV, nullptr, &before);
    {
        FatalSignalHandler first(m_dumps.path(), nullptr, nullptr);
        ASSERT_TRUE(first.installed());
        FatalSignalHandler second(m_dumps.path(), nullptr, nullptr);
        EXPECT_FALSE(second.installed());
        struct sigaction during
        {};
        sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));

        EXPECT_TRUE(first.writeMinidump());
        const QString dump = onlyDump(m_dumps.path());
        EXPECT_THAT(dump.toStdString(), HasSubstr("Signal: 0 "));
        EXPECT_THAT(dump.toStdString(), HasSubstr("End of dump\n"));
    }
    struct sigaction after
    {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    FatalSignalHandler again(m_dumps.path(), nullptr, nullptr);
    EXPECT_TRUE(again.installed());
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// In a new home nothing lies under the data folder yet, not even the folder itself.
// Each case: the data folder relative to the home, whether XDG_DATA_HOME names it, and
// what exists before.
TEST(CrashDumpFolderTest, IsCrashDumpsOrlimUnderTheDataFolderWhateverExistsThere)
{
    struct Case
    {
        const char* dataFolder;
        bool setsDataHome;
        const char* existing;
    };
    const Case cases[] = {
        {".local/share", false, ""},
        {".local/share", false, ".local/share"},
        {"data", true, ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        if (*c.existing) {
            ASSERT_TRUE(QDir(home.path()).mkpath(c.existing));
        }
        const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        const ScopedEnvironment dataHome(
            "XDG_DATA_HOME", c.setsDataHome ? QFile::encodeName(home.filePath(c.dataFolder)) : QByteArray());
        const QString expected = home.filePath(c.dataFolder) + "/CrashDumps/Orlim";
        EXPECT_EQ(crashDumpFolder(), expected) << c.dataFolder << " with " << c.existing;
        EXPECT_TRUE(QDir(expected).exists()) << expected.toStdString();
    }
}

} // namespace
