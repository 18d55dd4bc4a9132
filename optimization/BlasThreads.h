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

} // namespace SparseLMBackend
