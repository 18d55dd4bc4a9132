/*
 * Checks the compressed-row helpers on a hand-worked 2 x 2 matrix and on a random 30 x 12 one. The
 * transposed layout takes two steps: column pointers are counted from the column indices, then
 * passed to the calls that list entries and rows by column. The pattern of the matrix times its
 * transpose must hold the row pairs that share a column.
 */
#include "optimization/CompressedRowUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {
// Row 0 holds columns 0 and 1 as entries 0 and 1; row 1 holds column 0 as entry 2.
const QVector<int> rowPointers{0, 2, 3};
const QVector<int> columnIndices{0, 1, 0};
} // namespace

TEST(CompressedRowUtilsTest, TransposedLayoutOfSmallMatrix)
{
    const QVector<int> columnPointers = columnPointersFromIndices(columnIndices, 2);
    EXPECT_EQ(columnPointers, QVector<int>({0, 2, 3}));
    // Column 0 collects entries 0 and 2, from rows 0 and 1; column 1 has entry 1, from row 0.
    EXPECT_EQ(transposedEntryOrder(rowPointers, columnIndices, columnPointers, 2, 2), QVector<int>({0, 2, 1}));
    EXPECT_EQ(transposedRowIndices(rowPointers, columnIndices, columnPointers, 2, 2), QVector<int>({0, 1, 0}));
    EXPECT_EQ(inversePermutation({0, 2, 1}), QVector<int>({0, 2, 1}));
    // A swap is its own inverse; this three-cycle is not, so it shows a permutation returned
    // uninverted.
    EXPECT_EQ(inversePermutation({2, 0, 1}), QVector<int>({1, 2, 0}));
    // Column 1 is empty, so its pointer repeats.
    EXPECT_EQ(columnPointersFromIndices({0, 2}, 3), QVector<int>({0, 1, 1, 2}));
}

TEST(CompressedRowUtilsTest, ProductPatternOfSmallMatrix)
{
    QVector<int> pointers, rows, columns;
    productWithTransposePattern(rowPointers, columnIndices, pointers, rows, columns, 2, 2);
    EXPECT_EQ(pointers, QVector<int>({0, 2, 4}));
    EXPECT_EQ(columns, QVector<int>({0, 1, 0, 1}));
    EXPECT_EQ(rows, QVector<int>({0, 0, 1, 1}));
}

// Brute force over dense rows as the independent truth.
TEST(CompressedRowUtilsTest, ProductPatternMatchesBruteForceWithEmptyAndTouchingRows)
{
    std::mt19937 rng(5);
    const int rowCount = 30, columnCount = 12;
    QVector<int> pointers{0}, indices;
    std::vector<std::set<int>> dense(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        // Rows 3, 10, 17 and 24 stay empty here; row 10 is filled just below.
        if (r % 7 != 3)
            for (int c = 0; c < columnCount; ++c)
                if (rng() % 5 == 0)
                    dense[size_t(r)].insert(c);
        if (r == 10)
            dense[size_t(r)] = {2, 5};
        if (r == 11)
            dense[size_t(r)] = {5, 9}; // touches row 10 in column 5 only
        indices += QVector<int>(dense[size_t(r)].begin(), dense[size_t(r)].end());
        pointers.append(indices.size());
    }
    QVector<int> resultPointers, resultRows, resultColumns;
    productWithTransposePattern(pointers, indices, resultPointers, resultRows, resultColumns, rowCount, columnCount);
    for (int i = 0; i < rowCount; ++i) {
        QVector<int> expected;
        for (int j = 0; j < rowCount; ++j) {
            // The diagonal is expected even for an empty row such as 3, which shares no column
            // with itself.
            bool shared = i == j;
            for (int c : dense[size_t(i)])
                shared = shared || dense[size_t(j)].count(c);
            if (shared)
                expected.append(j);
        }
        EXPECT_EQ(resultColumns.mid(resultPointers[i], resultPointers[i + 1] - resultPointers[i]), expected)
            << "row " << i;
        for (int k = resultPointers[i]; k < resultPointers[i + 1]; ++k)
            EXPECT_EQ(resultRows[k], i);
    }
    // Column-compressed order keeps rows ascending within each column.
    const QVector<int> cp = columnPointersFromIndices(indices, columnCount);
    const QVector<int> rowsByColumn = transposedRowIndices(pointers, indices, cp, rowCount, columnCount);
    const QVector<int> order = transposedEntryOrder(pointers, indices, cp, rowCount, columnCount);
    for (int c = 0; c < columnCount; ++c)
        for (int k = cp[c]; k < cp[c + 1]; ++k) {
            // order leads from a place in the column layout back to the entry in the row layout.
            EXPECT_EQ(indices[order[k]], c);
            EXPECT_TRUE(dense[size_t(rowsByColumn[k])].count(c));
            if (k > cp[c]) {
                EXPECT_LT(rowsByColumn[k - 1], rowsByColumn[k]);
            }
        }
}
