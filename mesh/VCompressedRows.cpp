/*
 * Builds jagged tables from row lengths, copies chosen rows into new tables and inverts an id
 * array into a table. The constructors that take counts go through offsetsOf, while those that
 * take offsets copy both arrays unchecked. groupByValue builds on the first kind: it counts, lets
 * the constructor lay out the rows, then fills the items in place.
 */
#include "mesh/VCompressedRows.h"

#include <algorithm>
#include <numeric>

namespace Velm {

namespace {

// Counts {2, 0, 3} with total 5 give {0, 2, 2, 5}; an empty row shows as two equal neighbours. The
// total is not compared with the sum, so a differing one changes the length of the last row.
template <typename Counts>
std::vector<int> offsetsOf(const Counts& counts, int total)
{
    const int n = int(counts.size());
    std::vector<int> offsets;
    offsets.reserve(size_t(n) + 1);
    int running = 0;
    for (int i = 0; i < n; ++i) {
        offsets.push_back(running);
        running += counts[i];
    }
    // The closing entry is the caller's total so that the item array and the
    // offsets agree even when a caller sizes the items itself.
    offsets.push_back(total);
    return offsets;
}

} // namespace

template <typename T>
VCompressedRows<T>::VCompressedRows() : offsets(1, 0)
{}

template <typename T>
VCompressedRows<T>::VCompressedRows(const QVector<int>& counts)
    : VCompressedRows(counts, std::accumulate(counts.begin(), counts.end(), 0))
{}

template <typename T>
VCompressedRows<T>::VCompressedRows(const QVector<int>& counts, int total)
    : offsets(offsetsFromCounts(counts, total)), items(size_t(total), T(0))
{}

template <typename T>
VCompressedRows<T>::VCompressedRows(const QVector<int>& counts, int total, T value)
    : offsets(offsetsFromCounts(counts, total)), items(size_t(total), value)
{}

template <typename T>
VCompressedRows<T>::VCompressedRows(const std::vector<int>& counts, int total)
    : offsets(offsetsFromCounts(counts, total)), items(size_t(total), T(0))
{}

template <typename T>
VCompressedRows<T>::VCompressedRows(const QVector<int>& offsetsIn, const QVector<T>& itemsIn)
    : offsets(offsetsIn.begin(), offsetsIn.end()), items(itemsIn.begin(), itemsIn.end())
{}

template <typename T>
VCompressedRows<T>::VCompressedRows(const std::vector<int>& offsetsIn, const std::vector<T>& itemsIn)
    : offsets(offsetsIn), items(itemsIn)
{}

template <typename T>
std::vector<int> VCompressedRows<T>::offsetsFromCounts(const QVector<int>& counts, int total)
{
    return offsetsOf(counts, total);
}

template <typename T>
std::vector<int> VCompressedRows<T>::offsetsFromCounts(const std::vector<int>& counts, int total)
{
    return offsetsOf(counts, total);
}

template <typename T>
int VCompressedRows<T>::itemCount(const QVector<int>& rowList) const
{
    int count = 0;
    for (int row : rowList)
        count += rowLength(row);
    return count;
}

template <typename T>
VCompressedRows<T> VCompressedRows<T>::selectRows(const QVector<int>& rowList) const
{
    VCompressedRows<T> result;
    // A default table already holds the offset 0. Without the clear, the first push would leave an
    // extra empty row in front.
    result.offsets.clear();
    result.offsets.reserve(size_t(rowList.size()) + 1);
    // Sizing the items up front keeps the inserts below from reallocating. A row listed twice is
    // counted twice here and copied twice there.
    result.items.reserve(size_t(itemCount(rowList)));
    int running = 0;
    for (int row : rowList) {
        result.offsets.push_back(running);
        running += rowLength(row);
        result.items.insert(result.items.end(), rowBegin(row), rowEnd(row));
    }
    result.offsets.push_back(running);
    return result;
}

// The header declares these two instantiations extern and the member definitions live here, so
// another item type needs a line in both places.
template class VCompressedRows<int>;
template class VCompressedRows<float>;

QVector<int> toQVector(const std::vector<int>& values)
{
    return QVector<int>(values.begin(), values.end());
}

} // namespace Velm

namespace GeometryStack2 {

Velm::VCompressedRows<int> groupByValue(const QVector<int>& ids, int idCount)
{
    QVector<int> counts(idCount, 0);
    for (int id : ids)
        ++counts[id];
    Velm::VCompressedRows<int> table(counts, ids.size());
    // The counts have done their work in the offsets; from here on the array holds how many items
    // each row has received.
    counts.fill(0);
    // Ids {1, 0, 1} with idCount 2 give offsets {0, 1, 3} and items {1, 0, 2}. Visiting i in
    // ascending order is what keeps every row sorted.
    for (int i = 0; i < ids.size(); ++i) {
        const int row = ids[i];
        table.items[size_t(table.offsets[row] + counts[row]++)] = i;
    }
    return table;
}

int maxRowLength(const Velm::VCompressedRows<int>& table)
{
    int longest = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        longest = std::max(longest, table.rowLength(r));
    return longest;
}

QVector<int> emptyRows(const Velm::VCompressedRows<int>& table)
{
    QVector<int> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.rowLength(r) == 0)
            rows.append(r);
    return rows;
}

} // namespace GeometryStack2
