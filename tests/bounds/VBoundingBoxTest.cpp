/*
 * Pins down the arithmetic and the special states of the bounding box: empty, zero-sized, reversed
 * and transformed. Boxes are built from corners, points, other boxes or a centre with a size, then
 * compared by their minimum and maximum. A default box is empty and acts as the neutral element of
 * extend, whereas a box made from an empty list sits at the origin and is not empty. Comparisons
 * are exact except where a rotation may round.
 */
#include "bounds/VBoundingBox.h"

#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using Velm::VBoundingBox;

namespace {

// The default tolerance of zero demands equal components; only callers whose input passes through
// trigonometry should widen it.
void expectVec(const QVector3D& actual, const QVector3D& expected, float tolerance = 0.0f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

} // namespace

TEST(VBoundingBox, DefaultBoxIsEmptyAndBecomesFirstPointExtended)
{
    VBoundingBox box;
    EXPECT_TRUE(box.isEmpty());
    box.extend(QVector3D(3, -2, 7));
    EXPECT_FALSE(box.isEmpty());
    // Both corners take the point. A box that merely started at the origin would have a minimum of
    // (0, -2, 0) here.
    expectVec(box.minimum(), QVector3D(3, -2, 7));
    expectVec(box.maximum(), QVector3D(3, -2, 7));
}

TEST(VBoundingBox, ExtendingByEmptyBoxChangesNothingAndEmptyBoxTakesOther)
{
    const VBoundingBox a(QVector3D(0, 0, 0), QVector3D(1, 2, 3));
    VBoundingBox b = a;
    b.extend(VBoundingBox());
    EXPECT_EQ(b, a);

    VBoundingBox empty;
    empty.extend(a);
    EXPECT_EQ(empty, a);
    EXPECT_FALSE(empty.isEmpty());
}

TEST(VBoundingBox, PointListGivesExtremaCentreSizeAndTieToLowerAxis)
{
    const VBoundingBox box(QVector<QVector3D>{{1, 2, 3}, {-1, 5, 0}});
    expectVec(box.minimum(), QVector3D(-1, 2, 0));
    expectVec(box.maximum(), QVector3D(1, 5, 3));
    expectVec(box.center(), QVector3D(0, 3.5f, 1.5f));
    expectVec(box.size(), QVector3D(2, 3, 3));
    // The size is (2, 3, 3), so y and z tie and the lower index, 1, wins.
    EXPECT_EQ(box.longestAxis(), 1);
    EXPECT_FLOAT_EQ(box.longestSide(), 3.0f);
}

TEST(VBoundingBox, EmptyPointListGivesZeroBoxThatIsNotEmpty)
{
    for (const VBoundingBox& box :
         {VBoundingBox(QVector<QVector3D>()), VBoundingBox(QVector<QVector3D>(), QMatrix4x4()),
          VBoundingBox(QVector<VBoundingBox>())}) {
        // Callers cannot detect a missing point list through isEmpty: all three list constructors
        // return a box with both corners at zero.
        EXPECT_FALSE(box.isEmpty());
        expectVec(box.minimum(), QVector3D());
        expectVec(box.maximum(), QVector3D());
    }
}

TEST(VBoundingBox, PointsUnderMatrixAreBoundedAfterMapping)
{
    QMatrix4x4 shift;
    shift.translate(10, 0, 0);
    const VBoundingBox box(QVector<QVector3D>{{1, 0, 0}, {2, 0, 0}}, shift);
    expectVec(box.minimum(), QVector3D(11, 0, 0));
    expectVec(box.maximum(), QVector3D(12, 0, 0));

    // A projective matrix: every mapped point must lie inside the box.
    QMatrix4x4 projective;
    // Mapping with this matrix divides by w, which equals -z. The points have z of -1, -4 and -2,
    // so w stays positive and none lies behind the eye.
    projective.perspective(60.0f, 1.0f, 0.1f, 100.0f);
    const QVector<QVector3D> points{{0.5f, 0.2f, -1}, {-0.3f, 0.1f, -4}, {0.1f, -0.7f, -2}};
    const VBoundingBox pbox(points, projective);
    for (const QVector3D& p : points) {
        const QVector3D q = projective.map(p);
        for (int a = 0; a < 3; ++a) {
            // No tolerance is given, so the constructor must arrive at the very floats that map
            // returns.
            EXPECT_LE(pbox.minimum()[a], q[a]);
            EXPECT_GE(pbox.maximum()[a], q[a]);
        }
    }
}

TEST(VBoundingBox, TransformedRotatedBoxBoundsRotatedCorners)
{
    QMatrix4x4 rotation;
    // A quarter turn about z sends (x, y) to (-y, x): x from 0 to 2 becomes y from 0 to 2, and y
    // from 0 to 1 becomes x from -1 to 0.
    rotation.rotate(90.0f, 0, 0, 1);
    const VBoundingBox box = VBoundingBox(QVector3D(0, 0, 0), QVector3D(2, 1, 1)).transformed(rotation);
    expectVec(box.minimum(), QVector3D(-1, 0, 0), 1e-6f);
    expectVec(box.maximum(), QVector3D(0, 2, 1), 1e-6f);
    EXPECT_FALSE(box.isEmpty());
}

TEST(VBoundingBox, CornersFollowBitOrderFromMinimumToMaximum)
{
    const VBoundingBox box(QVector3D(1, 2, 3), QVector3D(4, 6, 8));
    const QVector<QVector3D> c = box.corners();
    ASSERT_EQ(c.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // Bit 4 selects x, bit 2 y and bit 1 z. Index 5 is binary 101, which gives (4, 2, 8);
        // index 0 is the minimum and index 7 the maximum.
        const QVector3D expected((i & 4) ? 4 : 1, (i & 2) ? 6 : 2, (i & 1) ? 8 : 3);
        expectVec(c[i], expected);
    }
}

TEST(VBoundingBox, CornersAreKeptAsGivenEvenWhenReversed)
{
    const VBoundingBox box(QVector3D(1, 1, 1), QVector3D(0, 0, 0));
    expectVec(box.minimum(), QVector3D(1, 1, 1));
    // The constructor does not sort its corners, so sizes can be negative; the three equal sides
    // tie and give axis 0.
    expectVec(box.size(), QVector3D(-1, -1, -1));
    EXPECT_EQ(box.longestAxis(), 0);
}

TEST(VBoundingBox, UnitedAndBoxListJoinBoxes)
{
    const VBoundingBox a(QVector3D(0, 0, 0), QVector3D(1, 1, 1));
    const VBoundingBox b(QVector3D(-2, 0.5f, 0), QVector3D(0, 3, 0.5f));
    const VBoundingBox u = a.united(b);
    expectVec(u.minimum(), QVector3D(-2, 0, 0));
    expectVec(u.maximum(), QVector3D(1, 3, 1));
    // Building from a list must equal joining the same boxes one by one.
    EXPECT_EQ(VBoundingBox(QVector<VBoundingBox>{a, b}), u);
}

TEST(VBoundingBox, CenterAndSizeConstructorAndEquality)
{
    // Half the size, (1, 2, 3), is taken from and added to the centre.
    const VBoundingBox box = VBoundingBox::fromCenterAndSize(QVector3D(1, 1, 1), QVector3D(2, 4, 6));
    expectVec(box.minimum(), QVector3D(0, -1, -2));
    expectVec(box.maximum(), QVector3D(2, 3, 4));
    EXPECT_NE(box, VBoundingBox());
    // Equality is exact, not fuzzy.
    EXPECT_NE(box, VBoundingBox(QVector3D(0, -1, -2), QVector3D(2, 3, 4.0001f)));
}

TEST(VBoundingBox, FreeLongestAxisUsesAbsoluteValuesAndSkipsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        QVector3D v;
        int axis;
    };
    // The sign is ignored, so -3 beats 2, and ties go to the lower index. NaN components are
    // passed over; when all three are NaN the result is -1, which must not be used as an index.
    const Case cases[] = {
        {{1, -3, 2}, 1}, {{2, 2, 2}, 0}, {{0, 1, -1}, 1}, {{nan, 1, 2}, 2}, {{nan, nan, nan}, -1}, {{0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Velm::longestAxis(c.v), c.axis) << c.v.x() << " " << c.v.y() << " " << c.v.z();
}
