// Pixel, NDC and unprojection conversions.
#include "GLTestSupport.h"

#include "gl/ScreenProjection.h"

#include <gtest/gtest.h>

namespace {

// Checks the conversions between pixels, NDC and the space a matrix maps from, against values
// worked out by hand and by going there and back.
TEST(ScreenProjection, PixelCentresMapToNdc)
{
    const QSize size(100, 50);
    struct Case
    {
        QPoint pixel;
        double x, y;
    } cases[] = {{{0, 0}, -0.99, 0.98}, {{99, 49}, 0.99, -0.98}, {{50, 25}, 0.01, -0.02}};
    // For (0, 0) in 100 x 50: 0.5 * 2 / 100 - 1 = -0.99 and 1 - 0.5 * 2 / 50 = 0.98.
    for (const Case& c : cases) {
        const QPointF ndc = Velm::pixelToNdc(c.pixel, size);
        EXPECT_NEAR(ndc.x(), c.x, 1e-6);
        EXPECT_NEAR(ndc.y(), c.y, 1e-6);
    }
}

TEST(ScreenProjection, NdcToPixelTruncatesAndRoundTripsEveryPixel)
{
    const QSize size(37, 23);
    EXPECT_EQ(Velm::ndcToPixel(QPointF(-1, 1), size), QPoint(0, 0));
    // The far corner gives the size itself, one past the last pixel (36, 22): the result is not
    // clamped.
    EXPECT_EQ(Velm::ndcToPixel(QPointF(1, -1), size), QPoint(37, 23));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(Velm::ndcToPixel(Velm::pixelToNdc(QPoint(x, y), size), size), QPoint(x, y));
}

TEST(ScreenProjection, ClipToNdcDividesByW)
{
    const QPointF ndc = Velm::clipToNdc(QVector4D(2, -4, 7, 4));
    EXPECT_DOUBLE_EQ(ndc.x(), 0.5);
    EXPECT_DOUBLE_EQ(ndc.y(), -1.0);
}

TEST(ScreenProjection, UnprojectIdentitySingularAndPerspective)
{
    bool ok = false;
    EXPECT_EQ(Velm::unproject(QPointF(0.25, -0.5), 0.75f, QMatrix4x4(), &ok), QVector3D(0.25f, -0.5f, 0.75f));
    EXPECT_TRUE(ok);

    QMatrix4x4 zero;
    zero.fill(0);
    EXPECT_EQ(Velm::unproject(QPointF(0.1, 0.2), -3.f, zero, &ok), QVector3D(0, 0, 0));
    // Only ok tells the failure, since the origin could also be a real result.
    EXPECT_FALSE(ok);

    // The point found must project back to the NDC position, at that depth.
    QMatrix4x4 projection;
    projection.perspective(60.f, 1.5f, 0.1f, 100.f);
    // The depth argument is the z of the resulting point, not a depth in NDC.
    const QVector3D p = Velm::unproject(QPointF(0.3, -0.4), -7.f, projection, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(p.z(), -7.f, 1e-4);
    const QVector4D clip = projection * QVector4D(p, 1);
    const QPointF back = Velm::clipToNdc(clip);
    EXPECT_NEAR(back.x(), 0.3, 1e-5);
    EXPECT_NEAR(back.y(), -0.4, 1e-5);
}

} // namespace
