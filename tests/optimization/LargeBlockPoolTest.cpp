#include "optimization/LargeBlockPool.h"
#include "services/threads/LateRelease.h"
#include "tests/support/ReleaseGate.h"

#include <cholmod.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace SparseLMBackend;

namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;

void fill(void* block, std::size_t bytes, unsigned char seed)
{
    auto* b = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 7);
}

bool holds(const void* block, std::size_t bytes, unsigned char seed)
{
    const auto* b = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i)
        if (b[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

// Whether the kernel has the range mapped: mincore refuses a range with an
// unmapped page (ENOMEM).
bool mapped(const void* block, std::size_t bytes)
{
    std::vector<unsigned char> pages((bytes + 4095) / 4096);
    return mincore(const_cast<void*>(block), bytes, pages.data()) == 0;
}

// A block of the pool held by an object, freed when the object goes.
using PoolBlock = std::unique_ptr<void, void (*)(void*)>;

PoolBlock poolBlock(std::size_t bytes)
{
    return PoolBlock(allocateLargeBlock(bytes), releaseLargeBlock);
}

} // namespace

TEST(LargeBlockPool, FreedBlockServesTheNextRequestOfItsSizeZeroedWhenAsked)
{
    const LargeBlockPoolStatistics before = largeBlockPoolStatistics();
    void* first = allocateLargeBlock(12 * megabyte);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (2 * megabyte), 0u) << "not on a huge page boundary";
    fill(first, 12 * megabyte, 3);
    releaseLargeBlock(first);
    void* second = allocateZeroedLargeBlock(11 * megabyte / 8, 8);
    ASSERT_EQ(second, first);
    const auto* bytes = static_cast<const unsigned char*>(second);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < 11 * megabyte; ++i)
        nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    const LargeBlockPoolStatistics after = largeBlockPoolStatistics();
    EXPECT_EQ(after.mappings - before.mappings, 1u);
    EXPECT_EQ(after.reuses - before.reuses, 1u);
    releaseLargeBlock(second);
    releaseKeptLargeBlocks();
    EXPECT_EQ(largeBlockPoolStatistics().keptBytes, 0u);
}

// What a cancelled run leaves serves no later request: a block freed on the
// late release's thread goes back to the system at once, and kept blocks taken
// out of the pool are gone from it (the next request of their size maps anew)
// and go back to the system when the taken object goes.
TEST(LargeBlockPool, BlocksFreedLateOrTakenOutServeNoLaterRequest)
{
    releaseKeptLargeBlocks();
    Velm::waitForLateReleases();
    const LargeBlockPoolStatistics before = largeBlockPoolStatistics();
    PoolBlock late = poolBlock(8 * megabyte);
    const void* lateBlock = late.get();
    ASSERT_TRUE(mapped(lateBlock, 8 * megabyte));
    Velm::releaseLater(std::move(late));
    Velm::waitForLateReleases();
    const LargeBlockPoolStatistics afterLate = largeBlockPoolStatistics();
    EXPECT_EQ(afterLate.liveBytes, before.liveBytes);
    EXPECT_EQ(afterLate.keptBytes, 0u);
    EXPECT_FALSE(mapped(lateBlock, 8 * megabyte));
    void* fresh = allocateLargeBlock(8 * megabyte);
    EXPECT_EQ(largeBlockPoolStatistics().reuses, afterLate.reuses);
    EXPECT_EQ(largeBlockPoolStatistics().mappings, afterLate.mappings + 1);

    releaseLargeBlock(fresh);
    ASSERT_EQ(largeBlockPoolStatistics().keptBytes, 8 * megabyte);
    {
        const KeptLargeBlocks taken = takeKeptLargeBlocks();
        const LargeBlockPoolStatistics out = largeBlockPoolStatistics();
        EXPECT_EQ(out.keptBytes, 0u);
        EXPECT_TRUE(mapped(fresh, 8 * megabyte));
        void* again = allocateLargeBlock(8 * megabyte);
        EXPECT_EQ(largeBlockPoolStatistics().reuses, out.reuses);
        EXPECT_EQ(largeBlockPoolStatistics().mappings, out.mappings + 1);
        releaseLargeBlock(again);
    }
    EXPECT_FALSE(mapped(fresh, 8 * megabyte));
    // Kept: the one freed since.
    EXPECT_EQ(largeBlockPoolStatistics().keptBytes, 8 * megabyte);
    releaseKeptLargeBlocks();
    EXPECT_EQ(largeBlockPoolStatistics().keptBytes, 0u);
}

// A cancelled run hands over its buffers (here one block in use) and the blocks
// the pool kept for it: none of it is unmapped by the thread that hands them
// over (a long unmap there would hold the run's return), and all of it once the
// release has gone on, whichever of the two is handed over first.
TEST(LargeBlockPool, ARunsHandOverLeavesNothingMappedWhateverItsOrder)
{
    for (const bool keptFirst : {false, true}) {
        SCOPED_TRACE(keptFirst ? "kept blocks first" : "buffers first");
        releaseKeptLargeBlocks();
        Velm::waitForLateReleases();
        PoolBlock buffers = poolBlock(8 * megabyte);
        void* kept = allocateLargeBlock(4 * megabyte);
        releaseLargeBlock(kept);
        const void* inUse = buffers.get();
        ASSERT_EQ(largeBlockPoolStatistics().keptBytes, 4 * megabyte);
        std::promise<void> open;
        Velm::releaseLater(testsupport::Gate{open.get_future().share()});
        if (keptFirst)
            Velm::releaseLater(takeKeptLargeBlocks(), std::move(buffers));
        else
            Velm::releaseLater(std::move(buffers), takeKeptLargeBlocks());
        EXPECT_TRUE(mapped(inUse, 8 * megabyte));
        EXPECT_TRUE(mapped(kept, 4 * megabyte));
        open.set_value();
        Velm::waitForLateReleases();
        EXPECT_FALSE(mapped(inUse, 8 * megabyte));
        EXPECT_FALSE(mapped(kept, 4 * megabyte));
        const LargeBlockPoolStatistics after = largeBlockPoolStatistics();
        EXPECT_EQ(after.liveBytes, 0u);
        EXPECT_EQ(after.keptBytes, 0u);
    }
}

TEST(LargeBlockPool, HoldsNoMoreThanItsCallersOnceHeldTogether)
{
    releaseKeptLargeBlocks();
    const std::size_t livePeak = largeBlockPoolStatistics().peakLiveBytes;
    // A kept block too small for a later, larger request is unmapped before
    // the larger one is mapped whenever both together would exceed the peak.
    void* small = allocateLargeBlock(4 * megabyte);
    releaseLargeBlock(small);
    const std::size_t larger = livePeak + 64 * megabyte;
    void* big = allocateLargeBlock(larger);
    ASSERT_NE(big, nullptr);
    const LargeBlockPoolStatistics s = largeBlockPoolStatistics();
    EXPECT_EQ(s.keptBytes, 0u);
    EXPECT_LE(s.liveBytes + s.keptBytes, s.peakLiveBytes);
    // A request far smaller than a kept block does not take it.
    releaseLargeBlock(big);
    const LargeBlockPoolStatistics kept = largeBlockPoolStatistics();
    void* tiny = allocateLargeBlock(2 * megabyte);
    EXPECT_EQ(largeBlockPoolStatistics().reuses, kept.reuses);
    releaseLargeBlock(tiny);
    releaseKeptLargeBlocks();
    // Far below the peak, a kept block smaller than a new request still goes:
    // it was a smaller system's, and the larger ones now being built would
    // leave it idle.
    void* coarse = allocateLargeBlock(4 * megabyte);
    releaseLargeBlock(coarse);
    void* fine = allocateLargeBlock(8 * megabyte);
    EXPECT_EQ(largeBlockPoolStatistics().keptBytes, 0u);
    releaseLargeBlock(fine);
    releaseKeptLargeBlocks();
}

TEST(LargeBlockPool, ResizingKeepsTheContentAcrossMallocAndThePool)
{
    struct Case
    {
        std::size_t from, to;
    };
    const Case cases[] = {
        {1000, 3 * megabyte},         // malloc to pool
        {3 * megabyte, 1000},         // pool to malloc
        {3 * megabyte, 9 * megabyte}, // pool to a larger mapping
        {9 * megabyte, 5 * megabyte}, // pool, shrinking within its mapping
        {100, 5000},                  // malloc to malloc
    };
    for (const Case& c : cases) {
        void* block = c.from < largeBlockThreshold ? std::malloc(c.from) : allocateLargeBlock(c.from);
        ASSERT_NE(block, nullptr);
        fill(block, c.from, 11);
        void* resized = resizeLargeBlock(block, c.to);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(holds(resized, std::min(c.from, c.to), 11)) << c.from << " -> " << c.to;
        std::memset(resized, 0, c.to); // the whole new size is writable
        releaseLargeBlock(resized);
    }
    releaseLargeBlock(nullptr);
    releaseKeptLargeBlocks();
}

TEST(LargeBlockPool, ThreadsAllocatingAtOnceKeepTheirOwnBlocks)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round) {
                const std::size_t bytes = (1 + (t + round) % 4) * megabyte + std::size_t(t) * 4096;
                void* block = allocateLargeBlock(bytes);
                if (!block) {
                    ++failures[size_t(t)];
                    continue;
                }
                fill(block, bytes, static_cast<unsigned char>(t));
                std::this_thread::yield();
                failures[size_t(t)] += !holds(block, bytes, static_cast<unsigned char>(t));
                releaseLargeBlock(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(largeBlockPoolStatistics().liveBytes, 0u);
    releaseKeptLargeBlocks();
}

// CHOLMOD taken over after it allocated: what it allocated before is still
// freed by the C library, and a factorisation through the pool solves A x = b
// for a known x.
TEST(LargeBlockPool, CholmodSolvesThroughThePoolAndFreesWhatItHadBefore)
{
    cholmod_common common;
    cholmod_start(&common);
    cholmod_dense* earlier = cholmod_zeros(300000, 1, CHOLMOD_REAL, &common); // 2.4 MB from malloc
    ASSERT_NE(earlier, nullptr);
    useLargeBlockPoolForCholmod();
    const LargeBlockPoolStatistics before = largeBlockPoolStatistics();

    // Lower triangle of the tridiagonal matrix with 3 on the diagonal and -1
    // beside it: positive definite, arrays of several megabytes.
    const int n = 400000;
    cholmod_sparse* a = cholmod_allocate_sparse(n, n, 2 * n - 1, 1, 1, -1, CHOLMOD_REAL, &common);
    ASSERT_NE(a, nullptr);
    auto* p = static_cast<int*>(a->p);
    auto* i = static_cast<int*>(a->i);
    auto* x = static_cast<double*>(a->x);
    int at = 0;
    for (int c = 0; c < n; ++c) {
        p[c] = at;
        i[at] = c;
        x[at++] = 3.0;
        if (c + 1 < n) {
            i[at] = c + 1;
            x[at++] = -1.0;
        }
    }
    p[n] = at;
    cholmod_dense* b = cholmod_zeros(n, 1, CHOLMOD_REAL, &common);
    auto* bx = static_cast<double*>(b->x);
    auto truth = [](int k) { return std::sin(0.001 * k) + 0.5; };
    for (int r = 0; r < n; ++r)
        bx[r] = 3.0 * truth(r) - (r > 0 ? truth(r - 1) : 0.0) - (r + 1 < n ? truth(r + 1) : 0.0);
    cholmod_factor* factor = cholmod_analyze(a, &common);
    ASSERT_NE(factor, nullptr);
    ASSERT_TRUE(cholmod_factorize(a, factor, &common));
    cholmod_dense* solution = cholmod_solve(CHOLMOD_A, factor, b, &common);
    ASSERT_NE(solution, nullptr);
    double worst = 0.0;
    for (int r = 0; r < n; ++r)
        worst = std::max(worst, std::fabs(static_cast<double*>(solution->x)[r] - truth(r)));
    EXPECT_LT(worst, 1e-12);
    EXPECT_GT(largeBlockPoolStatistics().mappings + largeBlockPoolStatistics().reuses, before.mappings + before.reuses);

    cholmod_free_dense(&solution, &common);
    cholmod_free_factor(&factor, &common);
    cholmod_free_dense(&b, &common);
    cholmod_free_sparse(&a, &common);
    cholmod_free_dense(&earlier, &common);
    cholmod_finish(&common);
    EXPECT_EQ(largeBlockPoolStatistics().liveBytes, 0u);
    releaseKeptLargeBlocks();
}
