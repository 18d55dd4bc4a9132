#pragma once
// Masks, index lists and index maps, and the conversions between them, with
// which selections move between pages, the renderer and the topology code.
//
// Terms: a mask is a QVector<bool> with one flag per element; where a
// function takes a bool value, the selected elements are those equal to it.
// An index map holds the new index of an old element, -1 for a dropped one.
//
// Contract: pure functions of their arguments returning new values, except
// invertMaskInPlace and remapIndices which change their argument, and
// fillIdentity and fillValue which fill a caller's raw array. Indices are
// not range-checked (except maskFromIndices with checkRange): an index outside
// its target array is a caller error. No state; callable from any thread.

#include <QVector>

namespace Velm {

// The combining function the topology repair hands to combineMasks.
bool logicalOr(bool a, bool b);

} // namespace Velm

namespace GeometryStack2 {

int countValue(const QVector<bool>& mask, bool value);
// Ascending indices of the elements equal to value.
QVector<int> maskToIndices(const QVector<bool>& mask, bool value);
// Ascending indices of the true elements.
QVector<int> maskToIndices(const QVector<bool>& mask);
// As long as a; element i = f(a[i], b[i]); b must be at least as long as a.
QVector<bool> combineMasks(const QVector<bool>& a, const QVector<bool>& b, bool (*f)(bool, bool));
// size elements holding !value, value at every listed index.
QVector<bool> indicesToMask(const QVector<int>& indices, int size, bool value);
// size elements false, true at every listed index.
QVector<bool> indicesToMask(const QVector<int>& indices, int size);
// As indicesToMask; with checkRange, indices outside 0 .. size - 1 are skipped.
QVector<bool> maskFromIndices(int size, const QVector<int>& indices, bool value, bool checkRange);
QVector<bool> invertMask(const QVector<bool>& mask);
void invertMaskInPlace(QVector<bool>& mask);
// Element i = mask[list[i]].
QVector<bool> gatherMask(const QVector<bool>& mask, const QVector<int>& list);
// -1 where mask[i] != value, else the count of selected elements before i.
QVector<int> maskToIndexMap(const QVector<bool>& mask, bool value);
// Drops the flagged elements: -1 where flagged, the others numbered 0, 1, ...
QVector<int> compactIndexMap(const QVector<bool>& mask);
// list[i] = map[list[i]] for every i.
void remapIndices(const QVector<int>& map, QVector<int>& list);
QVector<int> identityIndices(int n);
// Writes 0 .. n - 1 into the first n entries of a caller-owned array.
void fillIdentity(int n, int* array);
// Writes value into the first n entries of a caller-owned array; nothing for n <= 0.
void fillValue(int n, int* array, int value);

} // namespace GeometryStack2

namespace Velm {

// The values whose mask element equals value, in order; the mask must be at
// least as long as the values.
template <typename Values>
Values selectByMask(const Values& values, const QVector<bool>& mask, bool value)
{
    Values selected;
    int count = 0;
    for (int i = 0; i < values.size(); ++i)
        count += mask[i] == value;
    selected.reserve(count);
    for (int i = 0; i < values.size(); ++i)
        if (mask[i] == value)
            selected.append(values[i]);
    return selected;
}

} // namespace Velm
