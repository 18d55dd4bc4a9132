#pragma once
// Indexed max-heap holding the working set of a k-nearest query: the first
// entry is always the farthest held point, and a position table answers in
// constant time whether (and where) a point is held, so each insertion costs
// O(log k). Made once per query loop with the point count as capacity and
// cleared before each query; an insertion also updates an entry still held
// from an earlier query.
//
// One heap serves one query at a time; no locks. A point index beyond the
// capacity grows the tables instead of writing outside them.

#include <QVector>

namespace KDTree {

class NeighbourHeap
{
public:
    struct Entry
    {
        double squaredDistance = 0.0;
        int pointIndex = 0;
        // Distance first, then point index.
        bool operator<(const Entry& other) const
        {
            return squaredDistance < other.squaredDistance
                   || (squaredDistance == other.squaredDistance && pointIndex < other.pointIndex);
        }
    };

    explicit NeighbourHeap(int capacity = 0);
    // Takes the entries, renumbers each item's point index to its slot and
    // establishes heap order over the first count items.
    NeighbourHeap(const QVector<Entry>& entries, int capacity, int count);
    NeighbourHeap(const QVector<Entry>& entries, int capacity);

    void clear();
    // Point indices of the held entries, in heap order.
    QVector<int> indices() const;
    // Held entries in heap order; the first is the farthest.
    QVector<Entry> entries() const;
    // Held entries nearest first, equal distances by ascending point index.
    QVector<Entry> sortedEntries() const;
    void makeHeap();
    void remove(int pointIndex);
    // Holds the point at this distance, then drops the farthest entry when
    // more than k are held.
    void insert(int pointIndex, double squaredDistance, int k);

    QVector<Entry> items;
    int count = 0;
    QVector<int> positions;

private:
    void siftUp(int slot);
    void siftDown(int slot);
    void swapSlots(int a, int b);
    void ensureCapacity(int pointIndex);
};

void addNeighbour(int pointIndex, double squaredDistance, int k, NeighbourHeap& heap);

} // namespace KDTree
