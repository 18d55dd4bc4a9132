#pragma once
// MatrixMarket coordinate files ("real general") of a sparse single-precision
// matrix in compressed-row form: row pointers (rows + 1 entries, first 0, last
// the entry count), 0-based column indices and values per stored entry, and
// the column count. The file numbers rows and columns from 1 and lists the
// entries row by row; values are written with six significant digits.
//
// Both functions throw a QString with the message on failure (the one
// exception to the project's result values, kept because callers catch it).
// The writer checks the arrays first and replaces the file only when it is
// complete. The reader trusts nothing in the file: counts, indices and order
// are checked before anything is allocated or stored, values must be finite
// in single precision (read as decimals and rounded to the nearest float),
// only a regular file is opened (a FIFO would block the read), and the
// outputs are written only when the whole file has been read. Any thread; nothing in the
// application reads or writes these files.

#include <QString>
#include <QVector>

void writeMatrixMarket(const QString& fileName, const QVector<int>& rowPointers, const QVector<int>& columnIndices,
                       const QVector<float>& values, int columnCount);

void readMatrixMarket(const QString& fileName, QVector<int>& rowPointers, QVector<int>& columnIndices,
                      QVector<float>& values, int& columnCount);
