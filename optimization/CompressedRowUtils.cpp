/*
 * Works on the sparsity patterns of compressed-row matrices, without their values: it builds
 * column pointers, maps entries to column order, inverts permutations and finds which rows share a
 * column. Column pointers come first, since both transposed lists are laid out by them. The
 * indices are used unchecked, so they must lie within the given row and column counts.
 */
#include "optimization/CompressedRowUtils.h"

#include <vector>

namespace {

// Walks the entries in row order and gives each its column-compressed slot.
template <typename Store>
QVector<int> transposedWalk(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                            const QVector<int>& columnPointers, int rowCount, int columnCount, Store store)
{
    QVector<int> result(columnPointers.isEmpty() ? 0 : columnPointers[columnCount], 0);
    // Counts the entries already placed in each column. Since rows are walked in ascending order,
    // each column's entries end up sorted by row.
    std::vector<int> fill(size_t(columnCount > 0 ? columnCount : 0), 0);
    for (int r = 0; r < rowCount; ++r)
        for (int e = rowPointers[r]; e < rowPointers[r + 1]; ++e) {
            const int c = columnIndices[e];
            result[columnPointers[c] + fill[size_t(c)]++] = store(r, e);
        }
    return result;
}

} // namespace

QVector<int> columnPointersFromIndices(const QVector<int>& columnIndices, int columnCount)
{
    QVector<int> pointers(columnCount + 1, 0);
    // Counts are stored one place ahead so that the running sum turns them into start positions.
    // Columns 0, 2, 0, 1 give 0, 2, 1, 1 and then 0, 2, 3, 4.
    for (int c : columnIndices)
        ++pointers[c + 1];
    for (int c = 0; c < columnCount; ++c)
        pointers[c + 1] += pointers[c];
    return pointers;
}

QVector<int> transposedEntryOrder(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                                  const QVector<int>& columnPointers, int rowCount, int columnCount)
{
    // For rows {0, 2} and {0, 1} the result is 0, 2, 3, 1: column 0 takes entries 0 and 2, column
    // 1 entry 3, column 2 entry 1. The list can carry values into column order without another
    // walk.
    return transposedWalk(rowPointers, columnIndices, columnPointers, rowCount, columnCount,
                          [](int, int e) { return e; });
}

QVector<int> transposedRowIndices(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                                  const QVector<int>& columnPointers, int rowCount, int columnCount)
{
    return transposedWalk(rowPointers, columnIndices, columnPointers, rowCount, columnCount,
                          [](int r, int) { return r; });
}

QVector<int> inversePermutation(const QVector<int>& permutation)
{
    // The input must hold each of 0 to size - 1 once. For 2, 0, 1 the inverse is 1, 2, 0.
    QVector<int> inverse(permutation.size(), 0);
    for (int i = 0; i < permutation.size(); ++i)
        inverse[permutation[i]] = i;
    return inverse;
}

void productWithTransposePattern(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                                 QVector<int>& resultRowPointers, QVector<int>& resultRows, QVector<int>& resultColumns,
                                 int rowCount, int columnCount)
{
    // The row pointers are overwritten from zero, but the other two lists are appended to, so they
    // must arrive empty for the pointers to match them.
    resultRowPointers.resize(rowCount + 1);
    resultRows.reserve(columnIndices.size());
    resultColumns.reserve(columnIndices.size());
    std::vector<unsigned char> mask(size_t(columnCount > 0 ? columnCount : 0), 0);
    int pairs = 0;
    for (int i = 0; i < rowCount; ++i) {
        resultRowPointers[i] = pairs;
        const int iBegin = rowPointers[i], iEnd = rowPointers[i + 1];
        // Marks the columns of row i, so that testing another row costs one lookup per entry.
        for (int e = iBegin; e < iEnd; ++e)
            mask[size_t(columnIndices[e])] = 1;
        for (int j = 0; j < rowCount; ++j) {
            // The diagonal is always part of the pattern, even for an empty row.
            bool paired = (j == i);
            const int jBegin = rowPointers[j], jEnd = rowPointers[j + 1];
            // Compares the column ranges first to avoid a scan, which relies on ascending columns
            // within each row. Rows {0, 2} and {5, 7} are dismissed here; {0, 2} and {1, 3}
            // overlap in range, but the scan finds no shared column.
            if (!paired && jBegin < jEnd && iBegin < iEnd && columnIndices[jEnd - 1] >= columnIndices[iBegin]
                && columnIndices[iEnd - 1] >= columnIndices[jBegin]) {
                for (int e = jBegin; e < jEnd && !paired; ++e)
                    paired = mask[size_t(columnIndices[e])] != 0;
            }
            if (paired) {
                resultColumns.append(j);
                resultRows.append(i);
                ++pairs;
            }
        }
        // Clears only the marks row i set, which is cheaper than wiping the whole mask and leaves
        // it all zero for the next row.
        for (int e = iBegin; e < iEnd; ++e)
            mask[size_t(columnIndices[e])] = 0;
    }
    resultRowPointers[rowCount] = pairs;
}
