// Frees what a cancelled run leaves behind after the run has returned.
//
// A cancelled wrap's finest level holds gigabytes in millions of small and a
// few large allocations (residual blocks, the Jacobian, the normal matrix);
// giving them back takes a few hundred milliseconds, which the cancel would
// otherwise wait for. releaseLater takes such objects over (moved from: the
// caller's are left empty) and destroys them, in the order handed over, on a
// thread of its own that is scheduled as work threads are (services/threads/
// WorkPriority.h). Not lower: beside busy programs a thread at the lowest
// priority hardly ran, held the memory for minutes and, preempted inside the
// allocator, the locks of the arenas it freed into, which every thread freeing
// there then waited for.
//
// Ownership: what is handed over is the release thread's alone. It must not
// point at anything its destructor reads that the caller frees (a handed-over
// object may be destroyed at any time after the call). Threads: any thread may
// hand over and wait. The release thread starts at the first hand-over; the
// process's exit does not wait for it: what is left then is never destroyed
// (the system takes the memory back at once, and a leak check at exit finds it
// still reachable), and what is being destroyed then may meet static objects
// already gone, so nothing handed over may need one.
//
// A run hands over once, at its cancelled return, what it owns: its stages keep
// their large structures in storage the run owns rather than free them
// themselves, so that no stage needs a cancelled path of its own. A stage of
// a lower layer that does not know the run's storage (the solver's core) puts
// what it leaves into a LateReleaseItem the run gives it, which goes with the
// run's hand-over.
//
// Usage, at the one place a cancelled run returns:
//
//   Velm::releaseLater(std::move(buffers), std::move(more));
//   return result;
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace Velm {

namespace detail {

struct LateRelease
{
    virtual ~LateRelease() = default;
};

template <typename Held>
struct LateReleaseOf final : LateRelease
{
    explicit LateReleaseOf(Held&& held) : held(std::move(held)) {}
    Held held;
};

void handOver(std::unique_ptr<LateRelease> release);

} // namespace detail

// One object taken over (moved from) to be handed over later, whatever its type.
using LateReleaseItem = std::unique_ptr<detail::LateRelease>;

template <typename T>
LateReleaseItem forLateRelease(T&& object)
{
    static_assert(!std::is_lvalue_reference<T>::value, "hand objects over with std::move");
    return std::make_unique<detail::LateReleaseOf<std::decay_t<T>>>(std::move(object));
}

// Takes the objects over and destroys them on the release thread, first to last:
// each is an entry of its own in the release's queue, handed over in the order of
// the arguments (a fold over the comma operator runs left to right).
template <typename... T>
void releaseLater(T&&... objects)
{
    (detail::handOver(forLateRelease(std::forward<T>(objects))), ...);
}

// Returns once everything handed over before the call has been destroyed.
void waitForLateReleases();

// Whether the calling thread is the release thread: memory freed there belongs
// to a cancelled run, which will never ask for it again, so a cache of freed
// memory keeps it for no later run.
bool onLateReleaseThread();

} // namespace Velm
