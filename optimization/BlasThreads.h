#pragma once
// Control of the BLAS thread count around a sparse factorisation.
//
// CHOLMOD's supernodal factorisation calls BLAS on many small dense blocks;
// with OpenBLAS's default threading the thread hand-offs cost far more than
// the arithmetic on systems the size of a deformation graph. BlasThreadScope
// sets the count for its lifetime and restores the previous one. The count
// is process-wide state of OpenBLAS: concurrent scopes on several threads
// restore in their own order, so the last one out wins.
//
// blasThreadsForLoad picks a count for one factorisation from the processors
// that other processes leave free at that moment, so that a loaded machine
// gets few BLAS threads instead of threads that wait for each other.
//
// solverTeamSize is the team of a solve's own OpenMP loops, which is not cut
// by the load: see there.

namespace SparseLMBackend {

class BlasThreadScope
{
public:
    // threads <= 0 leaves the current setting alone.
    explicit BlasThreadScope(int threads);
    ~BlasThreadScope();
    BlasThreadScope(const BlasThreadScope&) = delete;
    BlasThreadScope& operator=(const BlasThreadScope&) = delete;

    static int currentThreads();

private:
    int m_previous = 0;
    bool m_changed = false;
};

// Processors online less the runnable threads of other processes right now
// (this process's own threads do not count: they wait for the caller),
// within [1, maximum] and never above the OpenMP thread limit; maximum <= 0
// means that limit. Falls back to the limit where the kernel's counts
// cannot be read.
int freeProcessorCount(int maximum);
// freeProcessorCount, also never above BLAS's own setting outside any scope
// (OPENBLAS_NUM_THREADS, say).
int blasThreadsForLoad(int maximum);

// The team of a solve's OpenMP loops (products, sums, block evaluation):
// every processor this process may run on, within [1, maximum] (maximum <= 0:
// no cap), whatever other processes run. The kernel shares the processors
// among all runnable threads, so a full team keeps this process's share of a
// busy machine (half of it beside eight busy processes on eight processors),
// where a team of the processors left free shrank to a single thread at the
// first few busy neighbours. Threads that wait at the end of a loop sleep
// after a short spin (libgomp's default), so a full team does not steal
// time from the threads it waits for.
int solverTeamSize(int processors, int maximum);
// solverTeamSize for this process's processors (its affinity mask), never
// above the OpenMP thread limit; maximum <= 0 means that limit.
int solverTeamSize(int maximum);

} // namespace SparseLMBackend
