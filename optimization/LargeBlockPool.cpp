#include "LargeBlockPool.h"

#include "services/threads/LateRelease.h"

#include <SuiteSparse_config.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace SparseLMBackend {

namespace {

// Transparent huge pages are 2 MB on x86-64 and on most arm64 kernels.
constexpr std::size_t hugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t bytes, std::size_t to)
{
    return (bytes + to - 1) / to * to;
}

struct Mapping
{
    std::size_t mapped = 0;
    std::size_t requested = 0;
};

struct KeptBlock
{
    void* block = nullptr;
    std::size_t mapped = 0;
};

class Pool
{
public:
    // Returns the block and whether it is fresh (then zero-filled).
    std::pair<void*, bool> take(std::size_t bytes)
    {
        const std::size_t wanted = roundUp(bytes, hugePage);
        if (wanted < bytes)
            return {nullptr, false};
        std::lock_guard<std::mutex> lock(m_mutex);
        // The smallest kept block that fits and wastes at most half of itself.
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->mapped >= wanted && it->mapped / 2 <= wanted && (best == m_kept.end() || it->mapped < best->mapped))
                best = it;
        if (best != m_kept.end()) {
            void* block = best->block;
            const std::size_t mapped = best->mapped;
            m_kept.erase(best);
            m_keptBytes -= mapped;
            m_live[block] = Mapping{mapped, bytes};
            m_liveBytes += mapped;
            ++m_reuses;
            return {block, false};
        }
        // Kept blocks too small for this request belong to a smaller system
        // than the one now being built (a coarser level): they go. Beyond
        // that, never hold more than the callers once held at the same time:
        // kept blocks go, smallest first (the largest are the dearest to
        // fault in again, a factor prepared ahead among them), until the new
        // mapping fits under that.
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (it->mapped < wanted) {
                unmap(it->block, it->mapped);
                m_keptBytes -= it->mapped;
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        }
        const std::size_t ceiling = std::max(m_peakLiveBytes, m_liveBytes + wanted);
        while (!m_kept.empty() && m_liveBytes + m_keptBytes + wanted > ceiling) {
            const auto smallest =
                std::min_element(m_kept.begin(), m_kept.end(),
                                 [](const KeptBlock& a, const KeptBlock& b) { return a.mapped < b.mapped; });
            unmap(smallest->block, smallest->mapped);
            m_keptBytes -= smallest->mapped;
            m_kept.erase(smallest);
        }
        void* block = map(wanted);
        if (!block)
            return {nullptr, false};
        m_live[block] = Mapping{wanted, bytes};
        m_liveBytes += wanted;
        m_peakLiveBytes = std::max(m_peakLiveBytes, m_liveBytes);
        ++m_mappings;
        return {block, true};
    }

    // False when the block is not one of the pool's. late: freed by the late
    // release, so kept for no request: unmapped at once, outside the lock.
    bool give(void* block, bool late)
    {
        std::size_t unmapped = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_live.find(block);
            if (it == m_live.end())
                return false;
            const std::size_t mapped = it->second.mapped;
            m_liveBytes -= mapped;
            m_live.erase(it);
            if (late) {
                unmapped = mapped;
            } else {
                m_kept.push_back(KeptBlock{block, mapped});
                m_keptBytes += mapped;
            }
        }
        if (unmapped > 0)
            unmap(block, unmapped);
        return true;
    }

    // The block's mapping, or none (zero mapped) for a block from malloc.
    Mapping find(void* block)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_live.find(block);
        return it == m_live.end() ? Mapping{} : it->second;
    }

    void setRequested(void* block, std::size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_live.find(block);
        if (it != m_live.end())
            it->second.requested = bytes;
    }

    std::vector<KeptBlock> takeKept()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keptBytes = 0;
        return std::exchange(m_kept, {});
    }

    LargeBlockPoolStatistics statistics()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_liveBytes, m_keptBytes, m_peakLiveBytes, m_mappings, m_reuses};
    }

private:
    // A mapping aligned to the huge page size, so that the kernel can back
    // all of it with huge pages.
    static void* map(std::size_t bytes)
    {
        const std::size_t padded = bytes + hugePage;
        void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = roundUp(start, hugePage);
        if (aligned > start)
            munmap(raw, aligned - start);
        const std::size_t tail = start + padded - (aligned + bytes);
        if (tail > 0)
            munmap(reinterpret_cast<void*>(aligned + bytes), tail);
        void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
        madvise(block, bytes, MADV_HUGEPAGE); // advice only: without it the block still works
#endif
        return block;
    }

public:
    static void unmap(void* block, std::size_t bytes)
    {
        munmap(block, bytes);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<void*, Mapping> m_live;
    std::vector<KeptBlock> m_kept;
    std::size_t m_liveBytes = 0;
    std::size_t m_keptBytes = 0;
    std::size_t m_peakLiveBytes = 0;
    std::size_t m_mappings = 0;
    std::size_t m_reuses = 0;
};

Pool& pool()
{
    // Never destroyed: CHOLMOD objects of static lifetime may be freed after
    // this translation unit's statics are gone.
    static Pool* instance = new Pool;
    return *instance;
}

void* cholmodCalloc(std::size_t count, std::size_t size)
{
    return allocateZeroedLargeBlock(count, size);
}

} // namespace

void* allocateLargeBlock(std::size_t bytes)
{
    if (bytes < largeBlockThreshold)
        return std::malloc(bytes > 0 ? bytes : 1);
    return pool().take(bytes).first;
}

void* allocateZeroedLargeBlock(std::size_t count, std::size_t size)
{
    if (size > 0 && count > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    const std::size_t bytes = count * size;
    if (bytes < largeBlockThreshold)
        return std::calloc(count > 0 ? count : 1, size > 0 ? size : 1);
    const auto [block, fresh] = pool().take(bytes);
    if (block && !fresh)
        std::memset(block, 0, bytes);
    return block;
}

void* resizeLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return allocateLargeBlock(bytes);
    bytes = bytes > 0 ? bytes : 1;
    const Mapping mapping = pool().find(block);
    if (mapping.mapped == 0) {
        if (bytes < largeBlockThreshold)
            return std::realloc(block, bytes);
        void* moved = allocateLargeBlock(bytes);
        if (moved) {
            std::memcpy(moved, block, std::min(malloc_usable_size(block), bytes));
            std::free(block);
        }
        return moved;
    }
    if (bytes <= mapping.mapped && bytes >= largeBlockThreshold) {
        pool().setRequested(block, bytes);
        return block;
    }
    void* moved = allocateLargeBlock(bytes);
    if (moved) {
        std::memcpy(moved, block, std::min(mapping.requested, bytes));
        releaseLargeBlock(block);
    }
    return moved;
}

void releaseLargeBlock(void* block)
{
    if (block && !pool().give(block, Velm::onLateReleaseThread()))
        std::free(block);
}

void releaseKeptLargeBlocks()
{
    takeKeptLargeBlocks();
}

KeptLargeBlocks::~KeptLargeBlocks()
{
    for (const auto& [block, mapped] : m_blocks)
        Pool::unmap(block, mapped);
}

KeptLargeBlocks takeKeptLargeBlocks()
{
    KeptLargeBlocks taken;
    for (const KeptBlock& kept : pool().takeKept())
        taken.m_blocks.emplace_back(kept.block, kept.mapped);
    return taken;
}

LargeBlockPoolStatistics largeBlockPoolStatistics()
{
    return pool().statistics();
}

void useLargeBlockPoolForCholmod()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SuiteSparse_config.malloc_func = allocateLargeBlock;
        SuiteSparse_config.calloc_func = cholmodCalloc;
        SuiteSparse_config.realloc_func = resizeLargeBlock;
        SuiteSparse_config.free_func = releaseLargeBlock;
    });
}

} // namespace SparseLMBackend
