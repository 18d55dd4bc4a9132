/*
 * Pins down the behaviour of a min-heap whose elements are integers with a float key and a known
 * slot. Small hand-made heaps fix the pop order, including the order among equal keys, and a long
 * random run compares the heap with a plain array of keys. The tests also read the slot and key
 * arrays directly, since the slot map has to follow each move an element makes.
 */
#include "wrapping/IndexedHeap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using DeformationGraphRoutine::IndexedHeap;

namespace {

// Empties the heap it is given, hence the non-const reference.
std::vector<int> drain(IndexedHeap& heap)
{
    std::vector<int> order;
    while (!heap.isEmpty()) {
        order.push_back(heap.top());
        heap.pop();
    }
    return order;
}

IndexedHeap filled(const std::vector<float>& keys)
{
    IndexedHeap heap(int(keys.size()), &IndexedHeap::lessThan);
    for (int i = 0; i < int(keys.size()); ++i)
        heap.push(keys[size_t(i)], i);
    return heap;
}

} // namespace

TEST(IndexedHeapTest, PopOrderFollowsKeysAndTieRules)
{
    struct Case
    {
        std::vector<float> keys;
        std::vector<int> order;
    };
    // Ties follow from the sifting: a pushed key rises past an equal parent, a moved one sinks
    // past an equal child, and the right child wins between equals. Four equal keys are stored as
    // 3 2 1 0; popping 3 puts 0 on top, which sinks to give 1 2 0, then 2 0.
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 0}},
        {{5, 5}, {1, 0}},
        {{5, 5, 5}, {2, 0, 1}},
        {{5, 5, 5, 5}, {3, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        IndexedHeap heap = filled(c.keys);
        EXPECT_EQ(drain(heap), c.order);
    }
}

TEST(IndexedHeapTest, UpdateKeyMovesTheElementAndKeepsSlotsConsistent)
{
    IndexedHeap heap = filled({3, 4, 5});
    heap.updateKey(2, 1);
    EXPECT_EQ(drain(heap), (std::vector<int>{2, 0, 1}));

    // Against a brute-force minimum over random pushes, updates and pops.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> key(0, 100);
    const int n = 200;
    IndexedHeap big(n, &IndexedHeap::lessThan);
    // The reference copy: held[e] is the key of e, or -1 while e is not in the heap. Keys are
    // drawn from 0 upwards, so the mark cannot be mistaken for one.
    std::vector<float> held(n, -1);
    for (int round = 0; round < 2000; ++round) {
        const int e = int(random() % n);
        if (held[size_t(e)] < 0) {
            held[size_t(e)] = key(random);
            big.push(held[size_t(e)], e);
        } else if (round % 3 == 0) {
            held[size_t(e)] = key(random);
            big.updateKey(e, held[size_t(e)]);
        } else {
            float smallest = 1e9f;
            for (float k : held)
                if (k >= 0 && k < smallest)
                    smallest = k;
            ASSERT_EQ(held[size_t(big.top())], smallest);
            // Must come before the pop, after which top() names another element.
            held[size_t(big.top())] = -1;
            big.pop();
        }
        // slotOf has to stay the inverse of elements after every round, or updateKey would start
        // from the wrong slot.
        for (int i = 0; i < big.size(); ++i)
            ASSERT_EQ(big.slotOf()[big.elements()[i]], i);
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(big.contains(x), held[size_t(x)] >= 0);
    }
}

TEST(IndexedHeapTest, UnchangedKeySiftsDownPastAnEqualChild)
{
    IndexedHeap heap = filled({1, 1});
    // Element 1 is on top after the equal-key push; re-keying it unchanged
    // lets it sink below its equal child.
    ASSERT_EQ(heap.top(), 1);
    heap.updateKey(1, 1);
    EXPECT_EQ(heap.top(), 0);
}

TEST(IndexedHeapTest, ClearForgetsEveryElementAndReusesSlots)
{
    // Both ways of clearing must look the same from outside, also for element 1, which has already
    // been popped.
    for (bool held : {false, true}) {
        IndexedHeap heap = filled({4, 2, 9, 7});
        heap.pop();
        if (held)
            heap.clearHeld();
        else
            heap.clear();
        EXPECT_TRUE(heap.isEmpty());
        for (int e = 0; e < 4; ++e)
            EXPECT_FALSE(heap.contains(e));
        heap.push(8, 3);
        EXPECT_EQ(heap.slotOf()[3], 0);
        EXPECT_EQ(heap.keys()[0], 8);
        EXPECT_EQ(heap.keys().size(), 4); // storage kept
    }
}
