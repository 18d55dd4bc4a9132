/*
 * Keeps the k nearest points in a binary max-heap, so the entry to drop is at slot 0. For each
 * slot s below count, positions[items[s].pointIndex] is s; a point not held has -1, and items from
 * count on are stale. Insertion and removal change one slot and then sift it up or down, and each
 * swap updates both tables together.
 */
#include "spatial/KDTreeNeighbourHeap.h"

#include <algorithm>

namespace KDTree {

NeighbourHeap::NeighbourHeap(int capacity) : items(std::max(capacity, 0)), positions(std::max(capacity, 0), -1) {}

NeighbourHeap::NeighbourHeap(const QVector<Entry>& entries, int capacity, int count) : items(entries)
{
    capacity = std::max(capacity, 0);
    items.resize(capacity);
    this->count = std::min(std::max(count, 0), capacity);
    positions.fill(-1, capacity);
    // Point index and slot start out equal, so the position table can be filled without looking
    // for duplicates among the entries passed in.
    for (int i = 0; i < capacity; ++i)
        items[i].pointIndex = i;
    for (int i = 0; i < this->count; ++i)
        positions[i] = i;
    makeHeap();
}

NeighbourHeap::NeighbourHeap(const QVector<Entry>& entries, int capacity)
    : NeighbourHeap(entries, capacity, entries.size())
{}

void NeighbourHeap::clear()
{
    count = 0;
    positions.fill(-1);
}

QVector<int> NeighbourHeap::indices() const
{
    QVector<int> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(items[i].pointIndex);
    return result;
}

QVector<NeighbourHeap::Entry> NeighbourHeap::entries() const
{
    return items.mid(0, count);
}

QVector<NeighbourHeap::Entry> NeighbourHeap::sortedEntries() const
{
    QVector<Entry> result = entries();
    std::sort(result.begin(), result.end());
    return result;
}

void NeighbourHeap::makeHeap()
{
    // Works from the last parents back to the root, so both subtrees of a slot are already heaps
    // when it is sifted.
    for (int s = count / 2; s >= 0; --s)
        siftDown(s);
}

void NeighbourHeap::remove(int pointIndex)
{
    if (pointIndex < 0 || pointIndex >= positions.size() || positions[pointIndex] == -1)
        return;
    const int slot = positions[pointIndex];
    positions[pointIndex] = -1;
    --count;
    if (slot == count)
        return;
    items[slot] = items[count];
    positions[items[slot].pointIndex] = slot;
    // The entry moved in from the end may come from another branch, so it can be farther than its
    // new parent and have to climb. If it only equals the parent, no child is farther and it
    // stays.
    if (slot > 0 && items[slot].squaredDistance >= items[(slot - 1) / 2].squaredDistance)
        siftUp(slot);
    else
        siftDown(slot);
}

void NeighbourHeap::insert(int pointIndex, double squaredDistance, int k)
{
    ensureCapacity(pointIndex);
    const int held = positions[pointIndex];
    if (held == -1) {
        positions[pointIndex] = count;
        // This slot exists because a point is held at most once: with this one not yet held, count
        // is below the table size.
        items[count].squaredDistance = squaredDistance;
        items[count].pointIndex = pointIndex;
        ++count;
        siftUp(count - 1);
    } else {
        const double old = items[held].squaredDistance;
        items[held].squaredDistance = squaredDistance;
        if (squaredDistance < old)
            siftDown(held);
        else
            siftUp(held);
    }
    // With k = 2 and distances 4 and 1 held, inserting 2 makes three entries; 4 leaves the root
    // and 2 takes its place. At most one entry goes per call, so k should not shrink while the
    // heap is in use.
    if (count > k) {
        positions[items[0].pointIndex] = -1;
        --count;
        items[0] = items[count];
        if (count > 0) {
            positions[items[0].pointIndex] = 0;
            siftDown(0);
        }
    }
}

void NeighbourHeap::siftUp(int slot)
{
    while (slot > 0) {
        const int parent = (slot - 1) / 2;
        // Distances alone decide the climb; an equal distance stops it.
        if (items[parent].squaredDistance >= items[slot].squaredDistance)
            return;
        swapSlots(parent, slot);
        slot = parent;
    }
}

void NeighbourHeap::siftDown(int slot)
{
    for (;;) {
        int greatest = slot;
        for (int child = 2 * slot + 1; child <= 2 * slot + 2 && child < count; ++child) {
            if (items[greatest] < items[child])
                greatest = child;
        }
        if (greatest == slot)
            return;
        swapSlots(greatest, slot);
        slot = greatest;
    }
}

void NeighbourHeap::swapSlots(int a, int b)
{
    std::swap(items[a], items[b]);
    positions[items[a].pointIndex] = a;
    positions[items[b].pointIndex] = b;
}

void NeighbourHeap::ensureCapacity(int pointIndex)
{
    if (pointIndex < positions.size())
        return;
    const int oldCapacity = positions.size();
    const int capacity = pointIndex + 1;
    positions.resize(capacity);
    // New places must read -1, since 0 would mean held at slot 0. Growing from 4 to reach index 6
    // gives 7 places and marks 4 to 6.
    std::fill(positions.begin() + oldCapacity, positions.end(), -1);
    items.resize(capacity);
}

void addNeighbour(int pointIndex, double squaredDistance, int k, NeighbourHeap& heap)
{
    heap.insert(pointIndex, squaredDistance, k);
}

} // namespace KDTree
