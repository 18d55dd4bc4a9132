/*
 * Converts selections between flags per element, lists of indices and maps from old to new index.
 * The overloads with fewer arguments only fix one and forward, so the real work sits in
 * maskFromIndices, maskToIndexMap and the maskToIndices that takes a value. To compact an array,
 * flag the used elements, number them with maskToIndexMap, then rewrite the lists that refer to
 * them with remapIndices.
 */
#include "mesh/MaskUtils.h"

#include <algorithm>

namespace Velm {

bool logicalOr(bool a, bool b)
{
    return a || b;
}

} // namespace Velm

namespace GeometryStack2 {

int countValue(const QVector<bool>& mask, bool value)
{
    int count = 0;
    for (bool flag : mask)
        count += flag == value;
    return count;
}

QVector<int> maskToIndices(const QVector<bool>& mask, bool value)
{
    QVector<int> indices;
    // Counting first costs a second pass but lets the list be allocated once.
    indices.reserve(countValue(mask, value));
    for (int i = 0; i < mask.size(); ++i)
        if (mask[i] == value)
            indices.append(i);
    return indices;
}

QVector<int> maskToIndices(const QVector<bool>& mask)
{
    return maskToIndices(mask, true);
}

QVector<bool> combineMasks(const QVector<bool>& a, const QVector<bool>& b, bool (*f)(bool, bool))
{
    QVector<bool> combined(a.size());
    for (int i = 0; i < a.size(); ++i)
        combined[i] = f(a[i], b[i]);
    return combined;
}

QVector<bool> indicesToMask(const QVector<int>& indices, int size, bool value)
{
    return maskFromIndices(size, indices, value, false);
}

QVector<bool> indicesToMask(const QVector<int>& indices, int size)
{
    return maskFromIndices(size, indices, true, false);
}

QVector<bool> maskFromIndices(int size, const QVector<int>& indices, bool value, bool checkRange)
{
    QVector<bool> mask(size, !value);
    for (int index : indices) {
        if (checkRange && (index < 0 || index >= size))
            continue;
        // A repeated index writes the same value again, so duplicates do not change the result.
        mask[index] = value;
    }
    return mask;
}

QVector<bool> invertMask(const QVector<bool>& mask)
{
    QVector<bool> inverted(mask);
    // The copy shares its data with mask until this call writes to it, so the caller's mask keeps
    // its flags.
    invertMaskInPlace(inverted);
    return inverted;
}

void invertMaskInPlace(QVector<bool>& mask)
{
    for (bool& flag : mask)
        flag = !flag;
}

QVector<bool> gatherMask(const QVector<bool>& mask, const QVector<int>& list)
{
    QVector<bool> gathered(list.size());
    for (int i = 0; i < list.size(); ++i)
        gathered[i] = mask[list[i]];
    return gathered;
}

QVector<int> maskToIndexMap(const QVector<bool>& mask, bool value)
{
    QVector<int> map(mask.size());
    int next = 0;
    // The counter moves only on a selected element, so new indices have no gaps and keep the old
    // order: true false true true with value true gives 0 -1 1 2.
    for (int i = 0; i < mask.size(); ++i)
        map[i] = mask[i] == value ? next++ : -1;
    return map;
}

QVector<int> compactIndexMap(const QVector<bool>& mask)
{
    return maskToIndexMap(mask, false);
}

void remapIndices(const QVector<int>& map, QVector<int>& list)
{
    // Every entry is used as a subscript, so a list that already holds -1 for a dropped element
    // must not be passed in again.
    for (int& index : list)
        index = map[index];
}

QVector<int> identityIndices(int n)
{
    QVector<int> indices(n);
    for (int i = 0; i < n; ++i)
        indices[i] = i;
    return indices;
}

void fillIdentity(int n, int* array)
{
    for (int i = 0; i < n; ++i)
        array[i] = i;
}

void fillValue(int n, int* array, int value)
{
    // A negative n would put the end before the start; clamping makes the range empty.
    std::fill(array, array + std::max(0, n), value);
}

} // namespace GeometryStack2
