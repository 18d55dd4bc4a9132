/*
 * Checks a table that stores rows of varying length in one flat item array, with an offsets array
 * marking where each row starts. Row r covers the items from offsets[r] up to, but not including,
 * offsets[r + 1], so there is one more offset than there are rows. The tests build tables from
 * counts, from ready arrays and by grouping values, then compare both arrays or single rows.
 */
#include "mesh/VCompressedRows.h"

#include <gtest/gtest.h>

using Velm::VCompressedRows;

namespace {

// Copies one row out through its begin and end pointers so that it can be compared as a vector; r
// must be an existing row.
std::vector<int> rowOf(const VCompressedRows<int>& table, int r)
{
    return std::vector<int>(table.rowBegin(r), table.rowEnd(r));
}

// Rows {10, 11}, {20}, {30, 31}.
VCompressedRows<int> threeRows()
{
    return VCompressedRows<int>(QVector<int>{0, 2, 3, 5}, QVector<int>{10, 11, 20, 30, 31});
}

} // namespace

TEST(VCompressedRows, EmptyTableHasOneOffsetAndNoRows)
{
    const VCompressedRows<int> table;
    EXPECT_EQ(table.offsets, std::vector<int>{0});
    EXPECT_TRUE(table.items.empty());
    EXPECT_EQ(table.rowCount(), 0);
    // With no row to measure, the longest length is 0 rather than an error.
    EXPECT_EQ(GeometryStack2::maxRowLength(table), 0);
    EXPECT_TRUE(GeometryStack2::emptyRows(table).isEmpty());
    EXPECT_EQ(VCompressedRows<float>().offsets, std::vector<int>{0});
}

TEST(VCompressedRows, CountingConstructorsLayOutRows)
{
    const VCompressedRows<int> table(QVector<int>{2, 0, 1});
    // Running sums of the counts 2, 0, 1 give 0, 2, 2, 3; the repeated 2 is the empty middle row,
    // which still takes an offset.
    EXPECT_EQ(table.offsets, (std::vector<int>{0, 2, 2, 3}));
    EXPECT_EQ(table.items, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(GeometryStack2::emptyRows(table), QVector<int>{1});
    EXPECT_EQ(GeometryStack2::maxRowLength(table), 2);

    EXPECT_EQ(VCompressedRows<int>(QVector<int>{}, 0).offsets, std::vector<int>{0});
    // The second argument is the total of the counts, 1 + 2 = 3, and the third fills every item;
    // without it items start at zero.
    EXPECT_EQ(VCompressedRows<int>(QVector<int>{1, 2}, 3, -1).items, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(VCompressedRows<int>(std::vector<int>{1, 2}, 3).offsets, (std::vector<int>{0, 1, 3}));

    const VCompressedRows<float> floats(QVector<int>{1, 3}, 4);
    EXPECT_EQ(floats.items, (std::vector<float>(4, 0.0f)));
}

TEST(VCompressedRows, OffsetsFromCountsEndWithTheGivenTotal)
{
    EXPECT_EQ(VCompressedRows<int>::offsetsFromCounts(QVector<int>{3, 1, 2}, 6), (std::vector<int>{0, 3, 4, 6}));
    EXPECT_EQ(VCompressedRows<int>::offsetsFromCounts(std::vector<int>{}, 0), std::vector<int>{0});
}

TEST(VCompressedRows, SelectRowsCopiesRowsInListOrderWithRepeats)
{
    const VCompressedRows<int> table = threeRows();
    // Rows 2, 0 and 2 hold two items each, and a repeated row counts again, which gives 6.
    EXPECT_EQ(table.itemCount({2, 0, 2}), 6);
    const VCompressedRows<int> picked = table.selectRows({2, 0, 2});
    EXPECT_EQ(picked.offsets, (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(picked.items, (std::vector<int>{30, 31, 10, 11, 30, 31}));
    EXPECT_EQ(table.selectRows({}), VCompressedRows<int>());
}

TEST(VCompressedRows, GroupByValueInvertsAManyToOneMap)
{
    // Position i goes into the row named by its value, so positions 0 and 2, both holding 1, share
    // row 1. The 4 sets the number of rows, which is why the unused value 3 still gets an empty
    // one.
    const VCompressedRows<int> groups = GeometryStack2::groupByValue({1, 0, 1, 2}, 4);
    ASSERT_EQ(groups.rowCount(), 4);
    EXPECT_EQ(rowOf(groups, 0), std::vector<int>{1});
    EXPECT_EQ(rowOf(groups, 1), (std::vector<int>{0, 2}));
    EXPECT_EQ(rowOf(groups, 2), std::vector<int>{3});
    EXPECT_TRUE(rowOf(groups, 3).empty());
}

TEST(VCompressedRows, ToQVectorKeepsOrder)
{
    EXPECT_EQ(Velm::toQVector({3, 1, 2}), (QVector<int>{3, 1, 2}));
}
