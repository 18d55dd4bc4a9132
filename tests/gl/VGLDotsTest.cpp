// Dots: one-colour GL points of a fixed pixel size at the projected positions,
// hidden by nearer geometry of their layer.
#include "OverlayTestSupport.h"

#include "gl/VGLDots.h"

namespace {

using namespace OverlayTest;

const QSize kSize(64, 64);

// Adds the result of each exact comparison, so a pixel blended even slightly away from the colour
// is not counted.
int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

using VGLDotsTest = GLTest::Fixture;

TEST_F(VGLDotsTest, DotsLandOnTheirPixelsWithTheirSize)
{
    GLTest::Target target(kSize, kBlack);
    Velm::VGLDots dots;
    dots.setColor(kOrange);
    dots.setPointSize(4);
    // Five points: a 3 x 3 position texture whose last row is half used.
    const QPoint pixels[5] = {{8, 8}, {20, 8}, {40, 30}, {8, 50}, {50, 50}};
    QVector<QVector3D> positions;
    for (const QPoint& p : pixels)
        positions << OverlayTest::anchorAt(kSize, p.x(), p.y(), 0, false);
    // The count follows the list just set, one dot for each position.
    dots.setPoints(positions);
    EXPECT_EQ(dots.count(), 5);
    // Another object's point size does not carry over.
    glPointSize(9);
    dots.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    const QImage image = OverlayTest::grab(target);
    OverlayTest::saveScreenshot(image, QStringLiteral("VGLDots"));
    // A 4-pixel point centred on a pixel corner covers the 4 x 4 pixels around it.
    for (const QPoint& p : pixels) {
        // For the point (8, 8) the square is columns and rows 6 to 9: this is its first corner,
        // the next check its last one, and column 10 must already be black.
        EXPECT_EQ(image.pixelColor(p.x() - 2, p.y() - 2), kOrange) << p.x() << "," << p.y();
        EXPECT_EQ(image.pixelColor(p.x() + 1, p.y() + 1), kOrange) << p.x() << "," << p.y();
        EXPECT_EQ(image.pixelColor(p.x() + 2, p.y()), kBlack) << p.x() << "," << p.y();
    }
    // 80 pixels in all. The exact total also rules out stray dots, such as ones drawn from the
    // unused part of the position texture.
    EXPECT_EQ(countColour(image, kOrange), 5 * 16);
}

TEST_F(VGLDotsTest, NewPositionsOfTheSameOrAnotherCountReplaceTheOldOnes)
{
    Velm::VGLDots dots;
    dots.setColor(kOrange);
    dots.setPointSize(2);
    dots.setPoints({OverlayTest::anchorAt(kSize, 10, 10, 0, false), OverlayTest::anchorAt(kSize, 20, 20, 0, false)});
    // Two positions again, so the count stays the same and only the places change.
    dots.setPoints({OverlayTest::anchorAt(kSize, 30, 30, 0, false), OverlayTest::anchorAt(kSize, 40, 40, 0, false)});
    {
        GLTest::Target target(kSize, kBlack);
        dots.draw(target.orthoContext());
        EXPECT_EQ(target.pixel(10, 10), kBlack);
        EXPECT_EQ(target.pixel(30, 30), kOrange);
        EXPECT_EQ(target.pixel(40, 40), kOrange);
    }
    dots.setPoints({OverlayTest::anchorAt(kSize, 50, 12, 0, false)});
    EXPECT_EQ(dots.count(), 1);
    // Two positions do not fit the single dot, so the call is refused. The draw below shows that
    // the refused call leaves the old position in place.
    EXPECT_FALSE(dots.updatePositions({QVector3D(), QVector3D()}));
    {
        GLTest::Target target(kSize, kBlack);
        dots.draw(target.orthoContext());
        // One dot of size 2 is 2 x 2 pixels. More than 4 would mean that a dot of the longer list
        // was still drawn.
        EXPECT_EQ(countColour(OverlayTest::grab(target), kOrange), 4);
        EXPECT_EQ(target.pixel(50, 12), kOrange);
    }
    // An empty list is valid input: the draw then leaves the frame alone and raises no GL error.
    dots.setPoints({});
    GLTest::Target target(kSize, kBlack);
    dots.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    EXPECT_EQ(countColour(OverlayTest::grab(target), kOrange), 0);
}

TEST_F(VGLDotsTest, NearerGeometryOfTheLayerHidesDots)
{
    GLTest::Target target(kSize, kBlack);
    // The quad fills the left half of the frame, columns 0 to 31, and is drawn first so that its
    // depth is there when the dots are tested. The dot at column 16 falls behind it, the one at
    // column 48 beside it.
    OverlayTest::drawCoverQuad(-1, -1, 0, 1, -0.9f, kPlane);
    Velm::VGLDots dots;
    dots.setColor(kOrange);
    dots.setPointSize(4);
    dots.setPoints({OverlayTest::anchorAt(kSize, 16, 32, 0, false), OverlayTest::anchorAt(kSize, 48, 32, 0, false)});
    dots.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(16, 32), kPlane);
    EXPECT_EQ(target.pixel(48, 32), kOrange);
}

} // namespace
