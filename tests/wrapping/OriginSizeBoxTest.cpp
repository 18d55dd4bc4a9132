/*
 * Checks the box type and the point scaling helpers against small values worked out by hand. A box
 * is held as an origin and a size instead of two corners, so building from points, uniting and
 * scaling must keep both parts consistent. Empty input, axis numbers out of range and a stream cut
 * short are tested beside the normal results.
 */
#include "wrapping/OriginSizeBox.h"
#include "wrapping/PointListScaling.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using Wrapping::OriginSizeBox;

TEST(OriginSizeBoxTest, CornersFollowTheFaceTable)
{
    const OriginSizeBox box{QVector3D(0, 0, 0), QVector3D(1, 2, 3)};
    const QVector<QVector3D> c = box.corners();
    EXPECT_EQ(c, (QVector<QVector3D>{
                     {0, 0, 0}, {1, 0, 0}, {1, 0, 3}, {0, 0, 3}, {0, 2, 0}, {0, 2, 3}, {1, 2, 3}, {1, 2, 0}}));
    // Each face of the table lies in one plane: y min, y max, z min, z max,
    // x max, x min.
    const struct
    {
        int axis;
        float value;
    } planes[] = {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {0, 1}, {0, 0}};
    // The face lists hold positions in corners(), so the two orders can only change together.
    const QVector<QList<int>> faces = OriginSizeBox::faces();
    ASSERT_EQ(faces.size(), 6);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(faces[f].size(), 4);
        for (int corner : faces[f])
            EXPECT_EQ(c[corner][planes[f].axis], planes[f].value) << "face " << f;
    }
    EXPECT_EQ(box.center(), QVector3D(0.5f, 1, 1.5f));
}

TEST(OriginSizeBoxTest, LongestAxisPrefersTheLowerAxisOnTies)
{
    // A tie keeps the earlier axis, so (3, 1, 3) gives 0. A size must exceed -1 to be chosen: (-1,
    // -2, -5) gives -1, while -0.5 in the last row gives axis 1.
    const struct
    {
        QVector3D size;
        int axis;
    } cases[] = {{{1, 1, 1}, 0}, {{1, 2, 2}, 1},     {{1, 2, 3}, 2},
                 {{3, 1, 3}, 0}, {{-1, -2, -5}, -1}, {{-2, -0.5f, -3}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ((OriginSizeBox{QVector3D(), c.size}.longestAxis()), c.axis) << c.size.x() << c.size.y();
}

TEST(OriginSizeBoxTest, BoxesOfPointsAndOfBoxes)
{
    const OriginSizeBox a = OriginSizeBox::fromPoints({{1, 5, -1}, {-2, 6, 0}, {0, 4, 2}});
    EXPECT_EQ(a, (OriginSizeBox{QVector3D(-2, 4, -1), QVector3D(3, 2, 3)}));
    EXPECT_EQ(OriginSizeBox::fromPoints({}), OriginSizeBox());
    const OriginSizeBox b{QVector3D(5, 5, 5), QVector3D(1, 1, 1)};
    // Box a ends at (1, 6, 2) and b at (6, 6, 6), so the union starts at (-2, 4, -1) and measures
    // (8, 2, 7).
    EXPECT_EQ(OriginSizeBox::united({a, b}), (OriginSizeBox{QVector3D(-2, 4, -1), QVector3D(8, 2, 7)}));
    const OriginSizeBox none = OriginSizeBox::united({});
    // Uniting no boxes does not give the default box as fromPoints({}) does: the origin is FLT_MAX
    // and the size overflows to minus infinity.
    EXPECT_EQ(none.origin.x(), FLT_MAX);
    EXPECT_TRUE(std::isinf(none.size.y()) && none.size.y() < 0);

    OriginSizeBox scaled = b;
    scaled.scale(2.0);
    EXPECT_EQ(scaled, (OriginSizeBox{QVector3D(10, 10, 10), QVector3D(2, 2, 2)}));
}

TEST(OriginSizeBoxTest, StreamRoundTripAndComponentAccess)
{
    const OriginSizeBox box{QVector3D(1, 2, 3), QVector3D(4, 5, 6)};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << box;
    }
    OriginSizeBox back{QVector3D(9, 9, 9), QVector3D(9, 9, 9)};
    QDataStream in(bytes);
    in >> back;
    EXPECT_EQ(back, box);
    OriginSizeBox truncated{QVector3D(9, 9, 9), QVector3D(9, 9, 9)};
    // Four bytes cannot hold the origin, so the read fails, yet the size still changes from nines
    // to zeros.
    QDataStream shortIn(bytes.left(4));
    shortIn >> truncated;
    EXPECT_NE(shortIn.status(), QDataStream::Ok);
    EXPECT_EQ(truncated.size, QVector3D());

    QVector3D v(1, 2, 3);
    EXPECT_EQ(OriginSizeBox::vectorComponent(v, 2), 3.0f);
    EXPECT_TRUE(std::isnan(OriginSizeBox::vectorComponent(v, 3)));
    OriginSizeBox::setVectorComponent(v, 1, 7);
    OriginSizeBox::setVectorComponent(v, 3, 8);
    OriginSizeBox::setVectorComponent(v, -1, 8);
    EXPECT_EQ(v, QVector3D(1, 7, 3));
}

TEST(PointListScalingTest, ScalesAndNormalisesByTheLongestSide)
{
    const QVector<QVector3D> points{{0, 0, 0}, {2, 4, 1}};
    EXPECT_EQ(Wrapping::scaledPoints(points, 0.5f), (QVector<QVector3D>{{0, 0, 0}, {1, 2, 0.5f}}));
    EXPECT_FLOAT_EQ(Wrapping::normalizingScale(points, 1.0f), 0.25f);
    // The sides are 2, 1 and 2, so the scale is 3 / 2 = 1.5; the distance from zero plays no part.
    EXPECT_FLOAT_EQ(Wrapping::normalizingScale({{1, 1, 1}, {3, 2, 3}}, 3.0f), 1.5f);
}
