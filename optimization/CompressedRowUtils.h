#pragma once
// Structure utilities for sparse matrices in compressed rows: the column
// layout of the transpose and the pattern of A A^T. Pure functions on the
// caller's thread; indices out of range are outside the contract.

#include <QVector>

// Column pointers (columnCount + 1 running counts) of the given columns.
QVector<int> columnPointersFromIndices(const QVector<int>& columnIndices, int columnCount);

// For each position of the column-compressed layout, the index of that entry
// in the row-compressed layout (entries of one column keep row order).
QVector<int> transposedEntryOrder(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                                  const QVector<int>& columnPointers, int rowCount, int columnCount);
// The row of each entry, in column-compressed order.
QVector<int> transposedRowIndices(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                                  const QVector<int>& columnPointers, int rowCount, int columnCount);

// result[permutation[i]] = i.
QVector<int> inversePermutation(const QVector<int>& permutation);

// Full symmetric pattern of A A^T (rows i, j paired when they share a
// column), ascending columns per row, every diagonal present. resultRows
// repeats the row of each entry. Columns within a row must be ascending.
void productWithTransposePattern(const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                                 QVector<int>& resultRowPointers, QVector<int>& resultRows, QVector<int>& resultColumns,
                                 int rowCount, int columnCount);
