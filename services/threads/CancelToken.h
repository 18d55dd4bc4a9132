// The stop request of one run of work (a wrap, a lattice run, a texture
// projection, a symmetry search). Copies share one request:
// whoever starts the work keeps a copy and calls cancel() from any thread; the
// work reads isCancelled() inside each of its loops that can run longer than
// about 50 ms, and once it reads true it starts no further stage and returns
// without a result. A default token is a live request that nobody has made yet;
// cancelling cannot be undone.
#pragma once

#include <atomic>
#include <memory>

namespace Velm {

class CancelToken
{
public:
    CancelToken() : m_request(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_request->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_request->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_request;
};

// How often a loop over many cheap items (rows, blocks' variable lists, graph
// nodes' couplings, ranges of points: each well under a microsecond) reads the
// request: once every this many items. That many items take well under a
// millisecond, so a cancel waits no longer, and the read costs nothing beside
// them. Loops whose every item takes microseconds or more (a block's
// evaluation, a nearest-point query, a node's fit) read before each item; loops
// whose whole pass takes less than about 50 ms do not read at all.
constexpr int cancelReadStride = 4096;

// Whether a loop over cheap items, at its item-th item, is to stop: reads the
// request only on every cancelReadStride-th item.
inline bool cancelledAtStride(long long item, const CancelToken& cancel)
{
    return item % cancelReadStride == 0 && cancel.isCancelled();
}

} // namespace Velm
