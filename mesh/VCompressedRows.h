#pragma once
// Jagged table: rows of varying length stored as one offset array and one
// item array. Vertex neighbour rows, vertex-polygon rows, vertex-edge rows,
// the Jacobian pattern and deformation-graph data all use it.
//
// Contract: a plain value (copying copies both arrays). Row r is
// items[offsets[r]] .. items[offsets[r+1] - 1]; offsets has rowCount() + 1
// entries, starts at 0 and ends at items.size(). Row indices handed to
// operations must lie in 0 .. rowCount() - 1; nothing checks them in release
// builds. No locks: share const tables between threads freely.
// Instantiated for int and float items.

#include <QVector>

#include <vector>

namespace Velm {

template <typename T>
class VCompressedRows
{
public:
    // A table with no rows: offsets {0}, no items.
    VCompressedRows();
    // One row per count, items zero.
    explicit VCompressedRows(const QVector<int>& counts);
    // As above, with the item total given by the caller (sum of counts).
    VCompressedRows(const QVector<int>& counts, int total);
    // As above, every item set to value.
    VCompressedRows(const QVector<int>& counts, int total, T value);
    VCompressedRows(const std::vector<int>& counts, int total);
    // Takes both arrays as they are; the caller vouches for the invariants.
    VCompressedRows(const QVector<int>& offsets, const QVector<T>& items);
    VCompressedRows(const std::vector<int>& offsets, const std::vector<T>& items);

    // 0, c0, c0 + c1, ..., then total as the closing entry.
    static std::vector<int> offsetsFromCounts(const QVector<int>& counts, int total);
    static std::vector<int> offsetsFromCounts(const std::vector<int>& counts, int total);

    int rowCount() const { return int(offsets.size()) - 1; }
    int rowLength(int row) const { return offsets[row + 1] - offsets[row]; }
    const T* rowBegin(int row) const { return items.data() + offsets[row]; }
    const T* rowEnd(int row) const { return items.data() + offsets[row + 1]; }

    // Sum of the lengths of the listed rows; a row listed twice counts twice.
    int itemCount(const QVector<int>& rowList) const;
    // New table whose row i is a copy of row rowList[i].
    VCompressedRows selectRows(const QVector<int>& rowList) const;

    bool operator==(const VCompressedRows& other) const { return offsets == other.offsets && items == other.items; }
    bool operator!=(const VCompressedRows& other) const { return !(*this == other); }

    std::vector<int> offsets;
    std::vector<T> items;
};

extern template class VCompressedRows<int>;
extern template class VCompressedRows<float>;

QVector<int> toQVector(const std::vector<int>& values);

} // namespace Velm

namespace GeometryStack2 {

// Inverse of a many-to-one map: row k lists, ascending, the elements i with
// ids[i] == k. Every id must lie in 0 .. idCount - 1.
Velm::VCompressedRows<int> groupByValue(const QVector<int>& ids, int idCount);

// Longest row; 0 for a table without rows.
int maxRowLength(const Velm::VCompressedRows<int>& table);

// Ascending list of the rows of length 0.
QVector<int> emptyRows(const Velm::VCompressedRows<int>& table);

} // namespace GeometryStack2
