// On a driver without float textures (OpenGL 2.1 without GL_ARB_texture_float)
// meshes cannot be pulled from texture buffers: the materials draw them from
// vertex arrays gathered on the CPU, with the same pictures. Mesa is told so
// before the application (and its global share context) exists.
#include "GLTestSupport.h"

#include "gl/HGLGeom.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLHostGather.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLMaterialWireframe.h"
#include "gl/VGLSharedGeometry.h"

#include <QImage>
#include <QOpenGLFramebufferObject>

namespace {

const bool g_noFloatTextures = GLTest::emulateMesaDriver("2.1", "-GL_ARB_texture_float");

const QSize kSize(64, 64);
const QColor kClear(0, 0, 0, 0);

using VertexArrayFallback = GLTest::Fixture;

TEST(GatherElements, PicksElementsByFloatIndexWithFallbackOutside)
{
    const QByteArray table("aabbcc");
    const QVector<float> indices{2, 0, -1, 3, 1};
    const QByteArray stream(reinterpret_cast<const char*>(indices.constData()), int(indices.size() * sizeof(float)));
    EXPECT_EQ(Velm::gatherElements(table, 2, stream, "zz"), QByteArray("ccaazzzzbb"));
    EXPECT_EQ(Velm::gatherElements(table, 2, stream), QByteArray("ccaa\0\0\0\0bb", 10));
}

TEST_F(VertexArrayFallback, FeaturesReportNoVertexPulling)
{
    ASSERT_TRUE(g_noFloatTextures);
    const Velm::VGLFeatures features = Velm::VGLFeatures::current();
    EXPECT_FALSE(features.floatTextures);
    EXPECT_FALSE(features.vertexPulling());
    EXPECT_FALSE(features.multipassTargets());
}

TEST_F(VertexArrayFallback, MeshDisplayDrawsSurfaceWireframeSelectionAndOwnVertices)
{
    const float half = 1.0f - 16.5f / 32.0f;
    GeometryStack2::GeomStackTriangulated mesh = GLTest::flatQuad(half);
    Velm::VGLSharedGeometry geometry(mesh, shared());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    Velm::HGLGeom display(&geometry, shared());
    ASSERT_TRUE(display.surfaceMaterial()->hasSurfaceProgram());
    ASSERT_TRUE(display.wireframeMaterial()->isValid());
    {
        GLTest::Target target(kSize, kClear);
        display.draw(target.orthoContext());
        EXPECT_FALSE(display.surfaceMaterial()->lastDrawWasTwoPass());
        const GLTest::FlatExpectation e = GLTest::flatPlaneColours(QColor(61, 129, 255), QPoint(32, 32), kSize, true);
        const QColor centre = target.pixel(32, 32);
        EXPECT_NEAR(centre.red(), e.cA[0], 1.0);
        EXPECT_NEAR(centre.green(), e.cA[1], 1.0);
        EXPECT_NEAR(centre.blue(), e.cA[2], 1.0);
        EXPECT_EQ(target.pixel(16, 32), display.wireframeMaterial()->color());
        EXPECT_EQ(target.pixel(4, 4), kClear);
    }
    // Own vertices: eight pixels to the right.
    QVector<QVector3D> moved = mesh.vertices;
    for (QVector3D& p : moved)
        p += QVector3D(0.25f, 0, 0);
    ASSERT_TRUE(display.setVertices(moved));
    {
        GLTest::Target target(kSize, kClear);
        display.draw(target.orthoContext());
        EXPECT_EQ(target.pixel(24, 32), display.wireframeMaterial()->color());
        EXPECT_EQ(target.pixel(18, 32), kClear);
    }
    // An empty selection draws nothing.
    ASSERT_TRUE(display.setPolygonSelection({false}));
    {
        GLTest::Target target(kSize, kClear);
        display.draw(target.orthoContext());
        EXPECT_EQ(target.pixel(40, 32), kClear);
        EXPECT_EQ(target.pixel(24, 32), kClear);
    }
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

// New positions that move one vertex are written into the arrays the materials gather
// from as well: the display draws what a display given them afresh draws.
TEST_F(VertexArrayFallback, OneMovedVertexDrawsAsADisplayGivenThePositionsAfresh)
{
    const GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(2, 0.6f, [](float, float) { return 0.0f; });
    Velm::VGLSharedGeometry geometry(mesh, shared());
    const auto picture = [](Velm::HGLGeom& display) {
        GLTest::Target target(kSize, kClear);
        display.draw(target.orthoContext());
        return target.fbo()->toImage();
    };
    Velm::HGLGeom display(&geometry, shared());
    ASSERT_TRUE(display.setVertices(mesh.vertices));
    const QImage before = picture(display);
    QVector<QVector3D> next = mesh.vertices;
    next.last() += QVector3D(0.3f, 0.3f, 0.4f); // a corner of the grid pulled out and up
    ASSERT_TRUE(display.setVertices(next));
    Velm::HGLGeom fresh(&geometry, shared());
    ASSERT_TRUE(fresh.setVertices(next));
    const QImage moved = picture(display);
    EXPECT_NE(moved, before);
    EXPECT_EQ(moved, picture(fresh));
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST_F(VertexArrayFallback, PolygroupColoursIncludingPolygonsWithoutGroup)
{
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(2, 0.5f, [](float, float) { return 0.f; });
    mesh.polygroupNames = {"a", "b"};
    mesh.polygroupIndices = {1, -1, 0, 1};
    Velm::VGLSharedGeometry geometry(mesh, shared());
    Velm::HGLGeom display(&geometry, shared());
    display.setWireframeVisible(false);
    display.setLightingEnabled(false);
    display.setPolygroupColorsEnabled(true);
    GLTest::Target target(kSize, kClear);
    display.draw(target.orthoContext());
    const QColor base(61, 129, 255);
    const QColor red = QColor::fromHslF(0.0, base.hslSaturationF(), base.lightnessF()).toRgb();
    // Cells from the bottom-left: (1, -1) along the bottom row, (0, 1) above.
    EXPECT_EQ(target.pixel(24, 40), red);
    EXPECT_EQ(target.pixel(40, 40), base);
    EXPECT_EQ(target.pixel(24, 24), base);
    EXPECT_EQ(target.pixel(40, 24), red);
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

} // namespace
