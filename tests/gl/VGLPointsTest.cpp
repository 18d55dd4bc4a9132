// Point markers: pixel-exact screen-aligned images over the scene, hidden
// where the scene covers their anchor when occlusion handling is on.
#include "OverlayTestSupport.h"
#include "ViewportTestSupport.h"

#include "gl/VGLPoints.h"
#include "gl/VGLQuery.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace {

using namespace OverlayTest;

const QSize kPointsSize(64, 64);

// Upper ten rows red, lower nine green: shows orientation and size.
QImage twoToneMarker(int side = 19)
{
    // Ten red rows over nine green ones are uneven on purpose: drawn upside down, the marker would
    // have its colour change in another row as well as in the other order.
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixelColor(x, y, y < 10 ? kRed : kGreen);
    return image;
}

// The colour may be translucent; its alpha is stored with each pixel and used when the marker is
// blended.
QImage solidMarker(const QColor& color, int side = 19)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

using VGLPointsTest = GLTest::Fixture;

TEST_F(VGLPointsTest, MarkerCoversExactlyItsSquareOfPixelsUpright)
{
    GLTest::Target target(kPointsSize, kBlack);
    Velm::VGLPoints points({twoToneMarker()}, false);
    EXPECT_EQ(points.markerSize(), QSize(19, 19));
    // The second list gives for each anchor the index of its image among those passed to the
    // constructor.
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 31, 31)}, {0});
    points.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    const QImage image = OverlayTest::grab(target);
    OverlayTest::saveScreenshot(image, QStringLiteral("VGLPoints-marker"));
    // 19 pixels centred on pixel 31: columns and rows 22 to 40.
    int wrong = 0;
    for (int y = 0; y < kPointsSize.height(); ++y)
        for (int x = 0; x < kPointsSize.width(); ++x) {
            const bool inside = x >= 22 && x <= 40 && y >= 22 && y <= 40;
            // The colour changes at row 32, ten rows below the marker's top at 22. Counting wrong
            // pixels over the whole frame also catches anything drawn outside the square.
            const QColor expected = !inside ? kBlack : (y < 22 + 10 ? kRed : kGreen);
            wrong += image.pixelColor(x, y) != expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(VGLPointsTest, MarkerKeepsItsPixelSizeInAnotherViewportSize)
{
    // A marker sized in proportion to the frame would grow from 19 to 38 pixels in width here, as
    // 128 is twice 64.
    const QSize large(128, 96);
    GLTest::Target target(large, kBlack);
    Velm::VGLPoints points({solidMarker(kRed)}, false);
    points.setPoints({OverlayTest::anchorAt(large, 60, 40)}, {0});
    points.draw(target.orthoContext());
    int red = 0;
    const QImage image = OverlayTest::grab(target);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            red += image.pixelColor(x, y) == kRed;
    // 361 pixels, the same as in the smaller frame.
    EXPECT_EQ(red, 19 * 19);
    EXPECT_EQ(image.pixelColor(60 - 9, 40 - 9), kRed);
    EXPECT_EQ(image.pixelColor(60 + 9, 40 + 9), kRed);
}

TEST_F(VGLPointsTest, EachPointShowsItsOwnImage)
{
    GLTest::Target target(kPointsSize, kBlack);
    Velm::VGLPoints points({solidMarker(kRed, 9), solidMarker(kGreen, 9), solidMarker(kBlue, 9)}, false);
    // The indices are deliberately not in order: the points show the third, first and second
    // image, so blue, red and green.
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 10, 10), OverlayTest::anchorAt(kPointsSize, 30, 30),
                      OverlayTest::anchorAt(kPointsSize, 50, 50)},
                     {2, 0, 1});
    points.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(10, 10), kBlue);
    EXPECT_EQ(target.pixel(30, 30), kRed);
    EXPECT_EQ(target.pixel(50, 50), kGreen);

    // Gives the first point the second image without setting the points again. The draw goes into
    // the same frame, so the green marker also has to replace the blue one already there.
    points.setPointImage(0, 1);
    points.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(10, 10), kGreen);
}

TEST_F(VGLPointsTest, TranslucentMarkerPixelsBlendOverTheFrame)
{
    GLTest::Target target(kPointsSize, kBlue);
    Velm::VGLPoints points({solidMarker(QColor(0, 0, 0, 34), 9)}, false);
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 10, 10)}, {0});
    points.draw(target.orthoContext());
    const QColor c = target.pixel(10, 10);
    EXPECT_EQ(c.red(), 0);
    // Black with alpha 34 leaves 221 of the blue's 255; the tolerance of 1 is for rounding.
    EXPECT_NEAR(c.blue(), 255 * (1 - 34 / 255.0), 1.0);
}

// A plane in front of the first anchor (left half of the frame, nearer the
// camera) and nothing in front of the second.
struct OcclusionCase
{
    // The mode passed to the markers; the other member is what is expected of the point behind the
    // plane.
    bool occlusion;
    bool firstDrawn;
};

class VGLPointsOcclusionTest : public GLTest::Fixture, public ::testing::WithParamInterface<OcclusionCase>
{};

TEST_P(VGLPointsOcclusionTest, CoveredAnchorHidesTheWholeMarkerOnlyWithOcclusion)
{
    const OcclusionCase c = GetParam();
    GLTest::Target target(kPointsSize, kBlack);
    // Anchors at normalised depth about -0.54; the plane at -0.9 covers x < 0.
    OverlayTest::drawCoverQuad(-1, -1, 0, 1, -0.9f, kPlane);
    Velm::VGLPoints points({solidMarker(kRed, 9)}, c.occlusion);
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 16, 32), OverlayTest::anchorAt(kPointsSize, 48, 32)}, {0, 0});
    // Nothing is hidden before the first draw, even with occlusion on, because it is the draw that
    // tests the anchors.
    EXPECT_FALSE(points.isPointHidden(0));
    points.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    // With occlusion off the marker shows although the plane is nearer, so its pixels are not cut
    // by the depth buffer in that mode.
    EXPECT_EQ(target.pixel(16, 32), c.firstDrawn ? kRed : kPlane);
    EXPECT_EQ(target.pixel(48, 32), kRed);
    EXPECT_EQ(points.isPointHidden(0), !c.firstDrawn);
    EXPECT_FALSE(points.isPointHidden(1));
    // A marker whose anchor is visible draws whole over the plane it overlaps.
    EXPECT_EQ(target.pixel(44, 32), kRed);

    // New points clear the flags until the next draw.
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 16, 32)}, {0});
    // The same covered anchor as before, but no draw has tested it since it was set.
    EXPECT_FALSE(points.isPointHidden(0));
}

// Occlusion on hides the covered point, occlusion off draws it.
INSTANTIATE_TEST_SUITE_P(Modes, VGLPointsOcclusionTest,
                         ::testing::Values(OcclusionCase{true, false}, OcclusionCase{false, true}));

TEST_F(VGLPointsTest, PartlyCoveredMarkerWithVisibleAnchorDrawsWholeOnTop)
{
    GLTest::Target target(kPointsSize, kBlack);
    OverlayTest::drawCoverQuad(-1, -1, 0, 1, -0.9f, kPlane);
    Velm::VGLPoints points({solidMarker(kRed)}, true);
    // The anchor at column 34 is just right of the plane, while the marker reaches seven columns,
    // 25 to 31, into it. The anchor alone decides for the whole marker; a depth test for each
    // pixel would cut those columns away.
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 34, 32)}, {0});
    points.draw(target.orthoContext());
    // Columns 25 to 43; the plane ends at column 31.
    EXPECT_EQ(target.pixel(26, 32), kRed);
    // The column just left of the marker, still showing the plane.
    EXPECT_EQ(target.pixel(24, 32), kPlane);
}

TEST_F(VGLPointsTest, AnchorsOutsideTheDepthRangeHideTheirMarker)
{
    GLTest::Target target(kPointsSize, kBlack);
    // Occlusion is off, so only the depth range can hide a marker here. From the camera at 5 the
    // anchors are 0.2, 21 and 5 away: too near, too far and inside.
    Velm::VGLPoints points({solidMarker(kRed, 9)}, false);
    // The frame sees eye depths 0.5 to 20: camera at z = 5.
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 16, 16, 4.8f), OverlayTest::anchorAt(kPointsSize, 48, 16, -16.0f),
                      OverlayTest::anchorAt(kPointsSize, 16, 48, 0.0f)},
                     {0, 0, 0});
    points.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(16, 16), kBlack);
    EXPECT_EQ(target.pixel(48, 16), kBlack);
    EXPECT_EQ(target.pixel(16, 48), kRed);
}

TEST_F(VGLPointsTest, MovedPointDrawsAtItsNewPlaceWithoutChangingTheCount)
{
    GLTest::Target target(kPointsSize, kBlack);
    Velm::VGLPoints points({solidMarker(kRed, 9)}, true);
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 10, 10), OverlayTest::anchorAt(kPointsSize, 30, 30)}, {0, 0});
    // Moves the second point alone; the first must stay and the old place at (30, 30) must be
    // empty.
    points.setPointPosition(1, OverlayTest::anchorAt(kPointsSize, 50, 40));
    EXPECT_EQ(points.count(), 2);
    points.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(10, 10), kRed);
    EXPECT_EQ(target.pixel(30, 30), kBlack);
    EXPECT_EQ(target.pixel(50, 40), kRed);
    // Out-of-range indices change nothing.
    points.setPointPosition(2, QVector3D());
    points.setPointPosition(-1, QVector3D());
    // An index beyond the last point is answered with false.
    EXPECT_FALSE(points.isPointHidden(5));

    points.clear();
    EXPECT_EQ(points.count(), 0);
    // A fresh frame, as the first one still shows the markers drawn before the points were
    // cleared.
    GLTest::Target second(kPointsSize, kBlack);
    points.draw(second.orthoContext());
    EXPECT_EQ(second.pixel(10, 10), kBlack);
}

TEST_F(VGLPointsTest, WithoutMarkerImagesDrawsNothingAndRaisesNoGLError)
{
    GLTest::Target target(kPointsSize, kBlack);
    // Empties the list of errors, so the check after the draw sees only those raised from here on.
    GLTest::takeGLErrors();
    // The point set below refers to image 0, which does not exist in this empty list. The draw has
    // to cope with that rather than look the image up.
    Velm::VGLPoints points({}, true);
    points.setPoints({OverlayTest::anchorAt(kPointsSize, 10, 10)}, {0});
    points.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    EXPECT_EQ(target.pixel(10, 10), kBlack);
}

// Through a page's viewport: markers drawn in the scene layer after a nearer
// square hide where the square covers their anchor, in the widget's own
// context, and show elsewhere at their pixel size.
TEST_F(VGLPointsTest, ViewportSceneHidesCoveredMarkers)
{
    // The viewport is given the camera's address, so the camera is declared first and outlives it.
    Velm::VCamera3D camera = ViewportTest::orthoCamera();
    Velm::VViewport viewport(&camera);
    ViewportTest::ColorRect square(QRectF(-1, -1, 1, 2), 1.0f, kPlane);
    Velm::VGLPoints points({solidMarker(kRed, 7)}, true);
    points.setPoints({QVector3D(-0.5f, 0, 0), QVector3D(0.5f, 0, 0)}, {0, 0});
    // Both objects go into layer 0, the square first, so that its depth is already there when the
    // anchors are tested.
    viewport.addObject(&square, 0);
    viewport.addObject(&points, 0);
    ViewportTest::show(viewport, QSize(64, 64));
    const QImage image = viewport.grabFramebuffer();
    OverlayTest::saveScreenshot(image, QStringLiteral("VGLPoints-viewport"));
    // Colours read back from the widget are compared with a tolerance of 2 instead of exactly.
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(16, 32), kPlane, 2);
    EXPECT_PRED3(ViewportTest::near, image.pixelColor(48, 32), kRed, 2);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += ViewportTest::near(image.pixelColor(x, y), kRed, 2);
    // Exactly one marker of 7 x 7 pixels: the hidden one adds no red pixel anywhere, not even at
    // its edges.
    EXPECT_EQ(red, 7 * 7);
    // The flags are read with the viewport's context current, the one in which the markers were
    // drawn.
    viewport.makeCurrent();
    EXPECT_TRUE(points.isPointHidden(0));
    EXPECT_FALSE(points.isPointHidden(1));
    viewport.doneCurrent();
    GLTest::haveContext();
}

// The choice of query kind from what a context reports.
TEST(OcclusionQueryTarget, FollowsVersionAndExtensions)
{
    struct Case
    {
        int major, minor;
        bool es, query2, query;
        GLenum expected;
    };
    const GLenum any = 0x8C2F;
    const GLenum samples = 0x8914;
    // The cases sit on both sides of each limit. On the desktop 3.3 gives any and 3.2 samples, but
    // 2.1 gives any if query2 is reported; 1.5 gives samples, and 1.4 does so only with the query
    // extension. For ES, 3.0 gives any and 2.0 nothing. Zero means that no query can be used.
    const Case cases[] = {
        {4, 5, false, false, false, any},     {3, 3, false, false, false, any}, {3, 2, false, false, false, samples},
        {2, 1, false, false, false, samples}, {2, 1, false, true, false, any},  {1, 5, false, false, false, samples},
        {1, 4, false, false, true, samples},  {1, 4, false, false, false, 0},   {3, 0, true, false, false, any},
        {2, 0, true, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Velm::occlusionQueryTarget(c.major, c.minor, c.es, c.query2, c.query), c.expected)
            << c.major << "." << c.minor << (c.es ? " ES" : "") << " query2 " << c.query2 << " query " << c.query;
}

// Query names live in their context: each drawing context gets its own, and
// deleting the query frees them in their own contexts.
TEST_F(VGLPointsTest, QueryObjectsAreMadeAndDeletedPerContext)
{
    QOpenGLContext* first = QOpenGLContext::currentContext();
    QOffscreenSurface surface;
    surface.setFormat(first->format());
    surface.create();
    QOpenGLContext second;
    second.setFormat(first->format());
    // Has to be set before the context is created. Sharing covers textures and buffers but not
    // query objects, which is why a name made in one context is no use in the other.
    second.setShareContext(first);
    ASSERT_TRUE(second.create());

    // Held by a plain pointer because the test chooses the moment, and the current context, in
    // which it is deleted.
    auto* query = new Velm::VGLQuery;
    // Creating the object makes no GL name; the first one comes with its use in a context.
    EXPECT_EQ(query->id(), 0u);
    GLuint firstId = 0;
    GLuint secondId = 0;
    {
        // The block ends before the switch to the second context, so the target is destroyed while
        // its own context is current.
        GLTest::Target target(kPointsSize, kBlack);
        query->begin();
        // Draws no vertices; the query only needs a call to enclose.
        glDrawArrays(GL_POINTS, 0, 0);
        query->end();
        query->result();
        firstId = query->id();
    }
    ASSERT_TRUE(second.makeCurrent(&surface));
    {
        GLTest::Target target(kPointsSize, kBlack);
        // The same object answers 0 again, because the name is looked up for the context that is
        // current now.
        EXPECT_EQ(query->id(), 0u);
        query->begin();
        glDrawArrays(GL_POINTS, 0, 0);
        query->end();
        query->result();
        secondId = query->id();
        EXPECT_NE(secondId, 0u);
        EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    }
    using IsQuery = GLboolean(QOPENGLF_APIENTRYP)(GLuint);
    auto isQuery = reinterpret_cast<IsQuery>(second.getProcAddress("glIsQuery"));
    ASSERT_TRUE(isQuery);
    // GL knows a name as a query only once it has been begun, so this is asked after the begin and
    // end above.
    EXPECT_TRUE(isQuery(secondId));

    // Deleted with the second context current: the first one's name goes too.
    delete query;
    // Freeing the first context's name needs that context current, so the deletion must put back
    // the one it found.
    EXPECT_EQ(QOpenGLContext::currentContext(), &second);
    EXPECT_FALSE(isQuery(secondId));
    // The first name can only be asked about in its own context.
    ASSERT_TRUE(shared()->makeCurrent());
    // GL says of 0 that it is no query, so without this check a name that was never made would
    // pass the next one.
    EXPECT_NE(firstId, 0u);
    EXPECT_FALSE(isQuery(firstId));
    second.doneCurrent();
    // Releasing the second context leaves none current on this thread, so the shared one is made
    // current again.
    shared()->makeCurrent();
}

} // namespace
