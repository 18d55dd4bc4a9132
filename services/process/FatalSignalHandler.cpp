#include "services/process/FatalSignalHandler.h"

#include <QDebug>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#ifndef ORLIM_VERSION
#define ORLIM_VERSION "unknown"
#endif

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
constexpr int kMaxFrames = 128;
constexpr size_t kPathCapacity = 4096;
constexpr size_t kIdCapacity = 96;

// Everything the signal handler reads is prepared here before it is armed, so the
// handler neither allocates nor calls into Qt.
struct ArmedState
{
    char folder[kPathCapacity];
    FatalSignalHandler::DumpCallback callback;
    void* context;
    struct sigaction previous[kSignalCount];
};

ArmedState g_state;
std::atomic<bool> g_installed{false};
std::atomic<long> g_crashingThread{0};
std::atomic<unsigned> g_dumpSequence{0};
// A stack overflow leaves no stack to run the handler on.
alignas(16) char g_alternateStack[64 * 1024];

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case 0:
        return "none (requested dump)";
    default:
        return "unknown";
    }
}

long currentThreadId()
{
    return long(syscall(SYS_gettid));
}

// Formats into a fixed buffer and writes it to a descriptor; remembers any failure.
class DumpText
{
public:
    explicit DumpText(int fd) : m_fd(fd) {}

    DumpText& text(const char* s)
    {
        while (*s) {
            if (m_length == sizeof m_buffer)
                flush();
            m_buffer[m_length++] = *s++;
        }
        return *this;
    }

    DumpText& decimal(long long value)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long magnitude =
            negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            digits[n++] = '-';
        return reversed(digits, n);
    }

    DumpText& hex(std::uintptr_t value)
    {
        char digits[2 * sizeof value + 2];
        int n = 0;
        for (size_t i = 0; i < 2 * sizeof value; ++i, value >>= 4)
            digits[n++] = "0123456789abcdef"[value & 0xf];
        digits[n++] = 'x';
        digits[n++] = '0';
        return reversed(digits, n);
    }

    bool flush()
    {
        size_t done = 0;
        while (done < m_length) {
            const ssize_t written = write(m_fd, m_buffer + done, m_length - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_ok = false;
                break;
            }
            done += size_t(written);
        }
        m_length = 0;
        return m_ok;
    }

    bool ok() const { return m_ok; }

private:
    DumpText& reversed(const char* digits, int n)
    {
        char s[2] = {0, 0};
        while (n > 0) {
            s[0] = digits[--n];
            text(s);
        }
        return *this;
    }

    int m_fd;
    char m_buffer[512];
    size_t m_length = 0;
    bool m_ok = true;
};

// Builds "<folder>/<id>.dmp" without the C library's formatting functions.
bool appendText(char* out, size_t capacity, size_t& length, const char* s)
{
    while (*s) {
        if (length + 1 >= capacity)
            return false;
        out[length++] = *s++;
    }
    out[length] = '\0';
    return true;
}

bool appendDecimal(char* out, size_t capacity, size_t& length, unsigned long long value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char reversed[24];
    for (int i = 0; i < n; ++i)
        reversed[i] = digits[n - 1 - i];
    reversed[n] = '\0';
    return appendText(out, capacity, length, reversed);
}

int createDumpFile(const char* folder, char* id, size_t idCapacity)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    for (int attempt = 0; attempt < 64; ++attempt) {
        size_t idLength = 0;
        id[0] = '\0';
        if (!appendText(id, idCapacity, idLength, "orlim-")
            || !appendDecimal(id, idCapacity, idLength, static_cast<unsigned long long>(now.tv_sec))
            || !appendText(id, idCapacity, idLength, "-")
            || !appendDecimal(id, idCapacity, idLength, static_cast<unsigned long long>(getpid()))
            || !appendText(id, idCapacity, idLength, "-")
            || !appendDecimal(id, idCapacity, idLength, g_dumpSequence.fetch_add(1)))
            return -1;
        char path[kPathCapacity + kIdCapacity + 8];
        size_t pathLength = 0;
        path[0] = '\0';
        if (!appendText(path, sizeof path, pathLength, folder) || !appendText(path, sizeof path, pathLength, "/")
            || !appendText(path, sizeof path, pathLength, id) || !appendText(path, sizeof path, pathLength, ".dmp"))
            return -1;
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::uintptr_t instructionPointer(const void* ucontext)
{
    if (!ucontext)
        return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

// Async-signal-safe: see the header for the calls it is limited to.
bool writeDump(const char* folder, int sig, const siginfo_t* info, const void* ucontext, char* id, size_t idCapacity)
{
    const int fd = createDumpFile(folder, id, idCapacity);
    if (fd < 0)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);

    DumpText out(fd);
    out.text("Orlim crash dump\n");
    out.text("Version: ").text(ORLIM_VERSION).text("\n");
    out.text("Signal: ").decimal(sig).text(" ").text(signalName(sig)).text("\n");
    out.text("Code: ").decimal(info ? info->si_code : 0).text("\n");
    // Only a fault has an address; a sent signal carries the sender in the same place.
    if (info && info->si_code > 0)
        out.text("Address: ").hex(std::uintptr_t(info->si_addr)).text("\n");
    else
        out.text("Address: none\n");
    if (info && info->si_code <= 0)
        out.text("Sent by process: ").decimal(info->si_pid).text("\n");
    out.text("Instruction: ").hex(instructionPointer(ucontext)).text("\n");
    out.text("Process: ").decimal(getpid()).text("\n");
    out.text("Thread: ").decimal(currentThreadId()).text("\n");
    out.text("Time: ").decimal(now.tv_sec).text("\n");
    out.text("Backtrace:\n");
    out.flush();

    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, frameCount, fd);

    out.text("End of dump\n");
    const bool complete = out.flush();
    return close(fd) == 0 && complete;
}

int signalIndex(int sig)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig)
            return i;
    return -1;
}

// Hands the signal on to what was there before us (by default: the system ends the
// process). A fault re-executes its instruction on return; a sent signal is raised again.
void passOn(int sig, const siginfo_t* info, const struct sigaction& action)
{
    sigaction(sig, &action, nullptr);
    if (!info || info->si_code <= 0 || sig == SIGABRT)
        raise(sig);
}

// A fatal signal can come while its thread holds the allocator's lock, so the handler
// takes no memory. Under AddressSanitizer a call that never returns (_exit) is preceded
// by a clean-up of the stacks which, on the alternate signal stack, reads /proc through
// stdio and allocates: the handler would wait for that lock for ever. It is left
// uninstrumented, so that nothing is put before its _exit.
__attribute__((no_sanitize_address)) void onFatalSignal(int sig, siginfo_t* info, void* ucontext)
{
    const int savedErrno = errno;
    const int index = signalIndex(sig);
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);

    const long self = currentThreadId();
    long expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        // A fault inside the dump code itself must not recurse; another thread crashing
        // meanwhile waits, because the first one ends the process.
        if (expected != self) {
            for (int i = 0; i < 100; ++i) {
                timespec pause{0, 100 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
        passOn(sig, info, fallback);
        errno = savedErrno;
        return;
    }

    char id[kIdCapacity] = {0};
    const bool written = writeDump(g_state.folder, sig, info, ucontext, id, sizeof id);
    const bool handled = g_state.callback ? g_state.callback(g_state.folder, id, g_state.context, written) : written;
    if (handled)
        _exit(128 + sig);
    passOn(sig, info, index >= 0 ? g_state.previous[index] : fallback);
    errno = savedErrno;
}

} // namespace

FatalSignalHandler::FatalSignalHandler(const QString& dumpFolder, DumpCallback callback, void* context)
    : m_dumpFolder(dumpFolder)
{
    const QByteArray folder = QFile::encodeName(dumpFolder);
    if (folder.size() + kIdCapacity + 8 >= kPathCapacity) {
        qWarning().noquote() << "Crash dump folder path too long:" << dumpFolder;
        return;
    }
    if (g_installed.exchange(true)) {
        qWarning() << "A crash handler is installed already";
        return;
    }
    std::memcpy(g_state.folder, folder.constData(), size_t(folder.size()) + 1);
    g_state.callback = callback;
    g_state.context = context;

    // The first backtrace() loads the unwinder, which allocates; never let that happen
    // inside the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alternate{};
        alternate.ss_sp = g_alternateStack;
        alternate.ss_size = sizeof g_alternateStack;
        sigaltstack(&alternate, nullptr);
    }

    struct sigaction action
    {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_state.previous[i]);
    m_installed = true;
}

FatalSignalHandler::~FatalSignalHandler()
{
    if (!m_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_state.previous[i], nullptr);
    g_state.callback = nullptr;
    g_installed.store(false);
}

bool FatalSignalHandler::writeMinidump()
{
    const QByteArray folder = QFile::encodeName(m_dumpFolder);
    if (size_t(folder.size()) + kIdCapacity + 8 >= kPathCapacity)
        return false;
    char id[kIdCapacity] = {0};
    return writeDump(folder.constData(), 0, nullptr, nullptr, id, sizeof id);
}
