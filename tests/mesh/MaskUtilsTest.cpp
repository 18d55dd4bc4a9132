/*
 * Checks conversions between boolean masks, index lists and index maps, and the selection of
 * elements by mask. Several functions take the boolean value to look for or to write, so the same
 * data is tested with both values to fix which side is selected. Duplicate indices, empty input
 * and arrays of unequal length are covered too.
 */
#include "mesh/MaskUtils.h"

#include <QVector2D>
#include <QVector3D>
#include <gtest/gtest.h>

using namespace GeometryStack2;

TEST(MaskUtils, MasksAndIndexListsConvertBothWays)
{
    const QVector<bool> mask{true, false, true, true, false};
    EXPECT_EQ(countValue(mask, true), 3);
    EXPECT_EQ(countValue({}, false), 0);
    EXPECT_EQ(maskToIndices(mask, true), (QVector<int>{0, 2, 3}));
    EXPECT_EQ(maskToIndices(mask, false), (QVector<int>{1, 4}));
    EXPECT_EQ(maskToIndices(mask), (QVector<int>{0, 2, 3}));
    // The repeated index 2 has no further effect. In the next call the listed entries become false
    // and the others true, giving the same mask.
    EXPECT_EQ(indicesToMask({0, 2, 3, 2}, 5, true), mask);
    EXPECT_EQ(indicesToMask({1, 4}, 5, false), mask);
    EXPECT_EQ(indicesToMask({0, 2, 3}, 5), mask);
    EXPECT_TRUE(indicesToMask({}, 0, true).isEmpty());
}

TEST(MaskUtils, MaskFromIndicesSkipsOutOfRangeOnlyWhenAsked)
{
    // The size comes first here, unlike in indicesToMask. With the last argument true, -1 and 7
    // are ignored and only index 2 is set.
    EXPECT_EQ(maskFromIndices(4, {-1, 2, 7}, true, true), (QVector<bool>{false, false, true, false}));
    EXPECT_EQ(maskFromIndices(3, {0, 2}, false, false), (QVector<bool>{false, true, false}));
}

TEST(MaskUtils, InvertCombineAndGather)
{
    QVector<bool> mask{true, false, false};
    EXPECT_EQ(invertMask(mask), (QVector<bool>{false, true, true}));
    invertMaskInPlace(mask);
    EXPECT_EQ(mask, (QVector<bool>{false, true, true}));
    // The second mask is longer. Its fourth entry has no partner, and the result has three
    // entries.
    EXPECT_EQ(combineMasks({true, false, false}, {false, false, true, true}, Velm::logicalOr),
              (QVector<bool>{true, false, true}));
    EXPECT_EQ(combineMasks({true, true}, {false, true}, [](bool a, bool b) { return a && b; }),
              (QVector<bool>{false, true}));
    // Entry i of the result is the mask value at index i of the list, so indices may repeat and
    // the result has the list's length.
    EXPECT_EQ(gatherMask({true, false, true}, {2, 2, 1}), (QVector<bool>{true, true, false}));
}

TEST(MaskUtils, IndexMapsRenumberTheKeptElements)
{
    // True marks an element to drop here, but one to keep in the maskToIndexMap call below. Kept
    // elements get consecutive new numbers and dropped ones get -1.
    EXPECT_EQ(compactIndexMap({false, true, false, true, false}), (QVector<int>{0, -1, 1, -1, 2}));
    EXPECT_EQ(maskToIndexMap({true, false, true}, true), (QVector<int>{0, -1, 1}));
    QVector<int> list{2, 0, 2};
    // Each entry is replaced in place by map[entry]: 2 becomes 6 and 0 becomes 5. The -1 belongs
    // to index 1, which the list does not use.
    remapIndices({5, -1, 6}, list);
    EXPECT_EQ(list, (QVector<int>{6, 5, 6}));
    EXPECT_EQ(identityIndices(4), (QVector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(identityIndices(0).isEmpty());
}

TEST(MaskUtils, SelectByMaskKeepsOrderForEveryValueType)
{
    // The mask is longer than each of the value arrays below, and its surplus entries must select
    // nothing.
    const QVector<bool> mask{true, false, true, false};
    EXPECT_EQ(Velm::selectByMask(QVector<int>{4, 5, 6}, mask, true), (QVector<int>{4, 6}));
    EXPECT_EQ(Velm::selectByMask(QVector<int>{4, 5, 6}, mask, false), QVector<int>{5});
    EXPECT_EQ(Velm::selectByMask(QVector<QVector3D>{{1, 0, 0}, {2, 0, 0}}, mask, false),
              QVector<QVector3D>{QVector3D(2, 0, 0)});
    EXPECT_EQ(Velm::selectByMask(QVector<QVector2D>{{1, 0}, {2, 0}, {3, 0}}, mask, true),
              (QVector<QVector2D>{{1, 0}, {3, 0}}));
}
