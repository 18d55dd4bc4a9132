/*
 * Keeps a binary heap in three tables: keys and elements by slot, and the slot of each element, -1
 * when it is not held. Pushes, pops and key changes restore the order with siftUp or siftDown, and
 * swapSlots keeps the tables in step. Slots from count on hold leftovers that a later push
 * overwrites.
 */
#include "wrapping/IndexedHeap.h"

#include <QtGlobal>

#include <utility>

namespace DeformationGraphRoutine {

IndexedHeap::IndexedHeap(int capacity, Compare compare)
    : slotTable(capacity, -1), compare(compare), plainLess(compare == &IndexedHeap::lessThan)
{}

int IndexedHeap::top() const
{
    Q_ASSERT(count > 0);
    return elementTable[0];
}

void IndexedHeap::push(float key, int element)
{
    Q_ASSERT(!contains(element));
    const int slot = count;
    if (keyTable.size() == slot) {
        keyTable.append(key);
        elementTable.append(element);
    } else {
        keyTable[slot] = key;
        elementTable[slot] = element;
    }
    slotTable[element] = slot;
    ++count;
    siftUp(slot);
}

void IndexedHeap::pop()
{
    Q_ASSERT(count > 0);
    // The last element takes the place of the top and then sinks. The swap has to come before the
    // slot is cleared, as it rewrites the slots of both elements.
    swapSlots(0, count - 1);
    slotTable[elementTable[count - 1]] = -1;
    --count;
    siftDown(0);
}

void IndexedHeap::updateKey(int element, float key)
{
    Q_ASSERT(contains(element));
    const int slot = slotTable[element];
    const float old = keyTable[slot];
    keyTable[slot] = key;
    // An unchanged key takes the second branch and can still sink past an equal child.
    if (before(key, old))
        siftUp(slot);
    else
        siftDown(slot);
}

void IndexedHeap::clear()
{
    count = 0;
    slotTable.fill(-1);
}

void IndexedHeap::clearHeld()
{
    for (int i = 0; i < count; ++i)
        slotTable[elementTable[i]] = -1;
    count = 0;
}

void IndexedHeap::swapSlots(int i, int j)
{
    std::swap(keyTable[i], keyTable[j]);
    std::swap(elementTable[i], elementTable[j]);
    // Written after the swap, so each element gets the slot it has just moved to.
    slotTable[elementTable[j]] = j;
    slotTable[elementTable[i]] = i;
}

void IndexedHeap::siftUp(int i)
{
    while (i != 0) {
        const int p = parent(i);
        if (before(keyTable[p], keyTable[i]))
            return;
        swapSlots(p, i);
        i = p;
    }
}

void IndexedHeap::siftDown(int i)
{
    for (;;) {
        const int left = leftChild(i);
        const int right = rightChild(i);
        const bool leftQualifies = left < count && !before(keyTable[i], keyTable[left]);
        const bool rightQualifies = right < count && !before(keyTable[i], keyTable[right]);
        int child;
        if (leftQualifies && rightQualifies)
            child = before(keyTable[left], keyTable[right]) ? left : right;
        else if (leftQualifies)
            child = left;
        else if (rightQualifies)
            child = right;
        else
            return;
        swapSlots(i, child);
        i = child;
    }
}

} // namespace DeformationGraphRoutine
