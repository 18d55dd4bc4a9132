#pragma once
// Memory for the solver's large numeric arrays: factors, normal matrices,
// Jacobians and the work arrays of a factorisation.
//
// A sparse solve allocates and frees arrays of tens to hundreds of megabytes
// again and again: CHOLMOD's factor once per level, its permuted copies of the
// matrix and its update workspace on every factorisation. From the C library
// these come as fresh mappings, so every one of their 4 KB pages is faulted in
// again on each call; on virtual machines a fault costs microseconds, and the
// faults cost more than the arithmetic. The pool maps large blocks on 2 MB
// boundaries with transparent huge pages requested, and keeps freed blocks to
// serve later requests of a similar size.
//
// Blocks below largeBlockThreshold come from malloc. The pool never holds more
// mapped memory than the most its callers ever held at once: a request it
// cannot serve from kept blocks first unmaps the kept blocks smaller than
// itself, then others as far as needed.
// releaseKeptLargeBlocks unmaps every kept block (for the end of a run);
// takeKeptLargeBlocks takes them out of the pool, for a cancelled run to unmap
// after it has returned. Blocks freed on the late release's thread
// (Velm::releaseLater) belong to a cancelled run, which hands everything over
// once it has returned: they serve no later request (a run started after it
// is to find the pool as that run left it) and are unmapped as they are freed,
// so that nothing of the run stays mapped once its release has run, in
// whatever order its objects go.
//
// Every function is thread-safe. releaseLargeBlock and resizeLargeBlock accept
// any pointer from malloc as well, so the pool can take over an allocator
// (CHOLMOD's, through useLargeBlockPoolForCholmod) after blocks of it exist.

#include <cstddef>
#include <utility>
#include <vector>

namespace SparseLMBackend {

constexpr std::size_t largeBlockThreshold = std::size_t(1) << 20;

// nullptr when the memory cannot be had.
void* allocateLargeBlock(std::size_t bytes);
// Zero-filled, with calloc's overflow check.
void* allocateZeroedLargeBlock(std::size_t count, std::size_t size);
// realloc's contract: the first min(old, new) bytes survive; nullptr leaves
// the block as it was.
void* resizeLargeBlock(void* block, std::size_t bytes);
void releaseLargeBlock(void* block);

void releaseKeptLargeBlocks();

// Kept blocks taken out of the pool: no request is served from them any more,
// and they are unmapped when this goes (a moved-from one holds none). Can be
// moved, not assigned.
class KeptLargeBlocks
{
public:
    KeptLargeBlocks(KeptLargeBlocks&&) noexcept = default;
    KeptLargeBlocks& operator=(KeptLargeBlocks&&) = delete;
    ~KeptLargeBlocks();

private:
    friend KeptLargeBlocks takeKeptLargeBlocks();
    KeptLargeBlocks() = default;
    std::vector<std::pair<void*, std::size_t>> m_blocks; // block, bytes mapped
};

// Takes every block the pool keeps out of it, as one.
KeptLargeBlocks takeKeptLargeBlocks();

struct LargeBlockPoolStatistics
{
    std::size_t liveBytes = 0; // mapped for blocks in use
    std::size_t keptBytes = 0; // mapped for freed blocks kept for reuse
    std::size_t peakLiveBytes = 0;
    std::size_t mappings = 0; // new mappings made so far
    std::size_t reuses = 0;   // requests served by a kept block
};
LargeBlockPoolStatistics largeBlockPoolStatistics();

// Routes CHOLMOD's (SuiteSparse's) allocations through the pool from now on.
// Idempotent; call it before the first CHOLMOD call of a run.
void useLargeBlockPoolForCholmod();

} // namespace SparseLMBackend
