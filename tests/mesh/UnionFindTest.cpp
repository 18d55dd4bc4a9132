/*
 * Checks a disjoint-set structure first with small unions worked out by hand, then with random
 * ones compared against a plain label array. Sets are merged through unite, and the result is read
 * back as roots, as membership or as dense set numbers with their member rows. Each test builds
 * its own structures, so no state passes between tests.
 */
#include "mesh/UnionFind.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

TEST(UnionFind, EqualSizesKeepTheFirstArgumentsRoot)
{
    UnionFind sets(4);
    sets.unite(2, 0);
    EXPECT_EQ(sets.find(0), 2);
    // The larger set's root wins regardless of argument order.
    sets.unite(3, 0);
    EXPECT_EQ(sets.find(3), 2);
    // Element 1 was never joined, so the roots left are 1 and 2.
    EXPECT_EQ(sets.rootCount(), 2);
}

TEST(UnionFind, SetIdsFollowTheRootOrder)
{
    UnionFind sets(4);
    sets.unite(2, 0);
    sets.unite(3, 1);
    QVector<int> ids;
    int setCount = 0;
    sets.setIds(ids, setCount);
    EXPECT_EQ(setCount, 2);
    // The sets {0, 2} and {1, 3} have roots 2 and 3; the lower root gets id 0 and the other id 1.
    EXPECT_EQ(ids, (QVector<int>{0, 1, 0, 1}));

    Velm::VCompressedRows<int> rows;
    sets.setIdsAndRows(ids, rows);
    EXPECT_EQ(rows.offsets, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(rows.items, (std::vector<int>{0, 2, 1, 3}));
}

TEST(UnionFind, ScratchArraysServeManyStructures)
{
    // -7 is neither a valid parent nor a valid size, so a structure that read these arrays before
    // filling them would show it.
    std::vector<int> parent(8, -7), size(8, -7);
    {
        UnionFind first(8, parent.data(), size.data());
        first.unite(0, 7);
        EXPECT_FALSE(first.ownsArrays);
    }
    // The arrays still hold the link between 0 and 7 from the first structure; three separate
    // roots prove that construction resets the entries in use.
    UnionFind second(3, parent.data(), size.data());
    EXPECT_EQ(second.rootCount(), 3);
    EXPECT_FALSE(second.same(0, 1));
}

TEST(UnionFind, MatchesANaiveLabellingOnRandomUnions)
{
    QRandomGenerator random(11);
    const int n = 300;
    UnionFind sets(n);
    std::vector<int> label(n);
    for (int i = 0; i < n; ++i)
        label[i] = i;
    for (int step = 0; step < 250; ++step) {
        const int a = int(random.bounded(n));
        const int b = int(random.bounded(n));
        EXPECT_EQ(sets.same(a, b), label[a] == label[b]);
        if (label[a] == label[b])
            continue;
        sets.unite(a, b);
        // The old label is copied because the loop overwrites label[b] too, after which later
        // members would no longer match.
        const int from = label[b];
        for (int& l : label)
            if (l == from)
                l = label[a];
    }
    for (int a = 0; a < n; a += 7)
        for (int b = 0; b < n; b += 5)
            EXPECT_EQ(sets.same(a, b), label[a] == label[b]);
    // The naive labels need not be the structure's roots; compare the
    // number of sets.
    std::vector<bool> seen(n, false);
    int distinct = 0;
    for (int l : label)
        if (!seen[l]) {
            // Labels stay within 0 to n - 1, since merging only copies existing ones, so they can
            // index this array.
            seen[l] = true;
            ++distinct;
        }
    EXPECT_EQ(sets.rootCount(), distinct);
}
