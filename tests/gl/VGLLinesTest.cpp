// Lines: segments of one colour (or per end point) and a width in pixels,
// depth-tested with their layer.
#include "OverlayTestSupport.h"

#include "gl/VGLLines.h"

namespace {

using namespace OverlayTest;

const QSize kLinesSize(64, 64);

// Rows of column x holding the colour.
QVector<int> rowsOf(const QImage& image, int x, const QColor& colour)
{
    QVector<int> rows;
    // Goes from the top down, so the result is in rising order and can be compared with a literal
    // list.
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == colour)
            rows << y;
    return rows;
}

using VGLLinesTest = GLTest::Fixture;

TEST_F(VGLLinesTest, SegmentsCoverTheirRowsWithTheirWidth)
{
    GLTest::Target target(kLinesSize, kBlack);
    // Width 1 along the centres of row 10; width 2 along the edge between
    // rows 39 and 40; a dangling last end point is ignored.
    Velm::VGLLines thin({OverlayTest::anchorAt(kLinesSize, 4, 10), OverlayTest::anchorAt(kLinesSize, 60, 10),
                         OverlayTest::anchorAt(kLinesSize, 30, 60)});
    thin.setColor(kGreen);
    thin.draw(target.orthoContext());
    // This form takes the start points and the end points as two lists, where the one above takes
    // them in pairs. The false puts the ends on pixel corners, so a width of 2 reaches one row to
    // either side.
    Velm::VGLLines wide({OverlayTest::anchorAt(kLinesSize, 4, 40, 0, false)},
                        {OverlayTest::anchorAt(kLinesSize, 60, 40, 0, false)});
    wide.setColor(kWhite);
    wide.setLineWidth(2);
    wide.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    const QImage image = OverlayTest::grab(target);
    OverlayTest::saveScreenshot(image, QStringLiteral("VGLLines"));
    // Columns just inside both ends and one in the middle; the end pixels themselves, at 4 and 60,
    // are left out.
    for (int x : {5, 30, 59}) {
        EXPECT_EQ(rowsOf(image, x, kGreen), QVector<int>({10})) << x;
        EXPECT_EQ(rowsOf(image, x, kWhite), QVector<int>({39, 40})) << x;
    }
    // Column 30 is where the dangling point lies. One green and two white rows make 3; a dot or
    // segment from that point could add more.
    EXPECT_EQ(rowsOf(image, 30, kGreen).size() + rowsOf(image, 30, kWhite).size(), 3);
    EXPECT_EQ(image.pixelColor(62, 10), kBlack);
}

TEST_F(VGLLinesTest, NearerGeometryHidesLinesAndColoursFollowTheEndPoints)
{
    GLTest::Target target(kLinesSize, kBlack);
    OverlayTest::drawCoverQuad(-1, -1, 0, 1, -0.9f, kPlane);
    Velm::VGLLines lines({OverlayTest::anchorAt(kLinesSize, 4, 20), OverlayTest::anchorAt(kLinesSize, 60, 20),
                          OverlayTest::anchorAt(kLinesSize, 4, 44), OverlayTest::anchorAt(kLinesSize, 60, 44)});
    // One colour for each of the four end points. Both ends of a segment share theirs, so no blend
    // between two colours appears along it.
    EXPECT_TRUE(lines.setVertexColors(QVector<QColor>{kGreen, kGreen, kWhite, kWhite}));
    // One colour for four end points is refused, and the earlier four stay in use, as the green
    // and white pixels below show.
    EXPECT_FALSE(lines.setVertexColors(QVector<QColor>{kGreen}));
    EXPECT_TRUE(lines.hasVertexColors());
    lines.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    EXPECT_EQ(target.pixel(16, 20), kPlane);
    EXPECT_EQ(target.pixel(48, 20), kGreen);
    EXPECT_EQ(target.pixel(48, 44), kWhite);

    // From here the single colour applies again, for both segments.
    lines.clearVertexColors();
    lines.setColor(QColor(255, 0, 0));
    GLTest::Target second(kLinesSize, kBlack);
    lines.draw(second.orthoContext());
    EXPECT_EQ(second.pixel(48, 44), QColor(255, 0, 0));
}

TEST_F(VGLLinesTest, NoEndPointsDrawNothing)
{
    GLTest::Target target(kLinesSize, kBlack);
    // An empty list is valid: the draw changes nothing and raises no GL error.
    Velm::VGLLines lines(QVector<QVector3D>{});
    lines.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    EXPECT_EQ(target.pixel(32, 32), kBlack);
}

} // namespace
