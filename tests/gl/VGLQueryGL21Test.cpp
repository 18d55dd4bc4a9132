// On a driver that offers OpenGL 2.1 without any-samples-passed queries the
// markers fall back to samples-passed queries: covered anchors still hide
// their marker and no visible marker vanishes. Mesa is told so before the
// application (and its global share context) exists.
#include "OverlayTestSupport.h"

#include "gl/VGLPoints.h"
#include "gl/VGLQuery.h"

namespace {

using namespace OverlayTest;

const bool g_gl21Driver = GLTest::emulateMesaDriver("2.1", "-GL_ARB_occlusion_query2");

const QSize kSize(64, 64);

using GL21Driver = GLTest::Fixture;

TEST_F(GL21Driver, VersionComesFromTheContextFormat)
{
    ASSERT_TRUE(g_gl21Driver);
    EXPECT_EQ(QOpenGLContext::currentContext()->format().version(), qMakePair(2, 1));
    EXPECT_FALSE(QOpenGLContext::currentContext()->hasExtension("GL_ARB_occlusion_query2"));
    EXPECT_EQ(Velm::glMajorVersion(), 2);
    EXPECT_EQ(Velm::glMinorVersion(), 1);
    EXPECT_TRUE(Velm::glVersionAtLeast(2, 0));
    EXPECT_TRUE(Velm::glVersionAtLeast(2, 1));
    EXPECT_FALSE(Velm::glVersionAtLeast(2, 2));
    EXPECT_FALSE(Velm::glVersionAtLeast(3, 3));
    EXPECT_EQ(Velm::currentOcclusionQueryTarget(), GLenum(0x8914)); // samples passed
    EXPECT_TRUE(Velm::occlusionQueriesSupported());
}

TEST_F(GL21Driver, MarkersHideOnlyWhereTheSceneCoversTheirAnchor)
{
    GLTest::Target target(kSize, kBlack);
    OverlayTest::drawCoverQuad(-1, -1, 0, 1, -0.9f, kPlane);
    QImage marker(9, 9, QImage::Format_ARGB32);
    marker.fill(kRed);
    Velm::VGLPoints points({marker}, true);
    points.setPoints({OverlayTest::anchorAt(kSize, 16, 32), OverlayTest::anchorAt(kSize, 48, 32)}, {0, 0});
    GLTest::takeGLErrors();
    points.draw(target.orthoContext());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    EXPECT_TRUE(points.isPointHidden(0));
    EXPECT_FALSE(points.isPointHidden(1));
    EXPECT_EQ(target.pixel(16, 32), kPlane);
    EXPECT_EQ(target.pixel(48, 32), kRed);
}

} // namespace
