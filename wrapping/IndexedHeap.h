#pragma once
// Binary heap of element indices keyed by floats that records the slot of every
// element: membership is a table lookup and a held element's key changes in
// place. The front of the geodesic propagation.
//
// Contract: elements are 0 .. capacity - 1 and held at most once; push takes an
// element not held, pop and top need a non-empty heap, updateKey a held
// element (checked by assertions in debug builds only). compare(a, b) is true
// when key a belongs above key b. Ties follow fixed rules (an element moves up
// past an equal parent and down past an equal child, the right child winning
// between equal children), which decide the order of equally keyed elements.
// One thread at a time; no locks.

#include <QVector>

namespace DeformationGraphRoutine {

class IndexedHeap
{
public:
    using Compare = bool (*)(float, float);

    IndexedHeap(int capacity, Compare compare);

    int top() const;
    bool isEmpty() const { return count == 0; }
    bool contains(int element) const { return slotTable[element] != -1; }
    void push(float key, int element);
    void pop();
    void updateKey(int element, float key);
    // Empties the heap; linear in the capacity.
    void clear();
    // Empties the heap, touching only the live slots; the result is the same
    // as clear() since elements off the heap already have no slot.
    void clearHeld();

    int size() const { return count; }
    int capacity() const { return slotTable.size(); }
    const QVector<float>& keys() const { return keyTable; }
    const QVector<int>& elements() const { return elementTable; }
    const QVector<int>& slotOf() const { return slotTable; }

    static int parent(int i) { return (i - 1) / 2; }
    static int leftChild(int i) { return 2 * i + 1; }
    static int rightChild(int i) { return 2 * i + 2; }
    bool isValidSlot(int i) const { return i >= 0 && i < count; }

    static bool lessThan(float a, float b) { return a < b; }

private:
    // The propagation's less-than is compared inline rather than through the
    // pointer: the front spends much of its time sifting.
    bool before(float a, float b) const { return plainLess ? a < b : compare(a, b); }
    void swapSlots(int i, int j);
    void siftUp(int i);
    void siftDown(int i);

    int count = 0;
    QVector<float> keyTable;
    QVector<int> elementTable;
    QVector<int> slotTable;
    Compare compare;
    bool plainLess;
};

} // namespace DeformationGraphRoutine
