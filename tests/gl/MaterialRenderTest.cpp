// Cavity and wireframe materials and the object renderer, drawn offscreen and
// read back pixel by pixel.
#include "GLTestSupport.h"

#include "gl/VGLFramebuffer.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLMaterialWireframe.h"
#include "gl/VGLObjectRenderer.h"
#include "gl/VGLSharedGeometry.h"
#include "gl/VGLTexture.h"

#include <cmath>

namespace {

// Checks the surface and wireframe materials by drawing small meshes into offscreen targets and
// comparing single pixels, GL state and pass flags with known values. A test uploads geometry,
// makes materials, hands both to a renderer as passes and draws with the orthographic context of a
// target. One world unit spans 32 pixels of the 64 x 64 view, so an edge at x lands at column (x +
// 1) * 32, and the probe positions follow from that. Programs are built when a material is
// constructed, so a context must be current by then.
const QSize kMaterialSize(64, 64);

// Colour channels use the caller's tolerance, while alpha keeps a fixed tolerance of 1, so a loose
// colour comparison can't hide wrong coverage or opacity.
void expectColour(const QColor& actual, const double expected[3], int alpha, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.red(), expected[0], tolerance) << what;
    EXPECT_NEAR(actual.green(), expected[1], tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected[2], tolerance) << what;
    EXPECT_NEAR(actual.alpha(), alpha, 1.0) << what;
}

using MaterialRender = GLTest::Fixture;

// A quad whose edges run through the centres of columns and rows 16 and 47,
// drawn with a surface pass and a wireframe pass.
struct EdgeQuadScene
{
    // The half size is 1 - 16.5 / 32 = 0.484375, which puts the left edge at (1 - 0.484375) * 32 =
    // 16.5 and the right one at 47.5, both pixel centres. A line there covers one known column
    // instead of falling between two.
    explicit EdgeQuadScene(GLenum surfaceCulling)
        : geometry(GLTest::flatQuad(1.0f - 16.5f / 32.0f), Velm::VGLSharedContext::instance()),
          renderer(geometry.data(), &surface, surfaceCulling, true)
    {
        // The wireframe is added after the surface and without polygon offset. The surface pass
        // has the offset, which pushes it back so that the coplanar lines pass the depth test.
        renderer.addPass(&wire, 0, false);
    }
    // Declaration order matters: the renderer is built from the geometry and the surface material,
    // so it comes after them. Being last, it is also destroyed first, before anything its passes
    // refer to.
    Velm::VGLSharedGeometry geometry;
    Velm::VGLMaterialCavity surface;
    Velm::VGLMaterialWireframe wire;
    GLTest::Target target{kMaterialSize};
    Velm::VGLObjectRenderer renderer;
};

TEST_F(MaterialRender, FlatPlaneShowsTheConstantsOfTheLightingModel)
{
    // All four combinations of the two flags, so that each one is shown to work without the other.
    struct Case
    {
        bool lighting, cavity;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    // The material's colour is never set here, so this has to match its default colour.
    const QColor base(61, 129, 255);
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(0.5f), shared());
    for (const Case& c : cases) {
        Velm::VGLMaterialCavity material;
        material.setLightingEnabled(c.lighting);
        material.setCavityEnabled(c.cavity);
        ASSERT_TRUE(material.hasSurfaceProgram());
        ASSERT_TRUE(material.hasCavityProgram());
        GLTest::Target target(kMaterialSize, QColor(0, 0, 0, 0));
        Velm::VGLObjectRenderer renderer(geometry.data(), &material, 0, true);
        renderer.draw(target.orthoContext());
        // The cavity flag alone decides between one and two passes; lighting has no influence on
        // it.
        EXPECT_EQ(material.lastDrawWasTwoPass(), c.cavity);

        // Both points lie on the plane, which covers columns and rows 16 to 47. The second is off
        // centre because the expected colour is computed per pixel position.
        for (QPoint p : {QPoint(32, 32), QPoint(20, 40)}) {
            const GLTest::FlatExpectation e = GLTest::flatPlaneColours(base, p, kMaterialSize, c.lighting);
            const std::string what = std::string(c.lighting ? "lit" : "unlit") + (c.cavity ? " cavity" : " single");
            // With the cavity on, the expected value is the mixed result of both passes; otherwise
            // it is the plain surface colour. The plane is opaque in either case, hence alpha 255.
            expectColour(target.pixel(p.x(), p.y()), c.cavity ? e.mix : e.cA, 255, 1.5, what.c_str());
        }
        // Outside the plane the cavity pass writes depth 1.0 and loses the depth test.
        EXPECT_EQ(target.pixel(2, 2), QColor(0, 0, 0, 0));
        EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    }
}

// Opacity must be applied once on either path. 0.5 * 255 = 127.5 lets both 127 and 128 pass, while
// applying it in both passes would give about 64 and fail.
TEST_F(MaterialRender, OpacityHalvesAlphaThroughBothPasses)
{
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(0.5f), shared());
    for (bool cavity : {true, false}) {
        Velm::VGLMaterialCavity material;
        material.setCavityEnabled(cavity);
        material.setOpacity(0.5f);
        GLTest::Target target(kMaterialSize);
        Velm::VGLObjectRenderer renderer(geometry.data(), &material, 0, true);
        renderer.draw(target.orthoContext());
        EXPECT_NEAR(target.pixel(32, 32).alpha(), 127.5, 1.0) << cavity;
    }
}

// Convex parts lean to the brighter colour, concave ones to the plain one.
TEST_F(MaterialRender, ConvexBrighterThanFlatBrighterThanConcave)
{
    // Curvature 2k per world unit; at 32 pixels per unit the screen estimate is
    // k / 8 = 0.25 at the centre, well above quantisation, while the slope near
    // the centre stays small so the diffuse term barely changes.
    const float k = 2.0f;
    // Draws a 32 x 32 cell grid shaped by the height function and returns the sum of the mean red
    // and green around the centre. Blue is left out: it is already 255 in the default colour and
    // has no room to get brighter.
    auto brightness = [&](const std::function<float(float, float)>& height) {
        Velm::VGLSharedGeometry geometry(GLTest::gridMesh(32, 0.5f, height), shared());
        Velm::VGLMaterialCavity material;
        GLTest::Target target(kMaterialSize);
        Velm::VGLObjectRenderer renderer(geometry.data(), &material, 0, true);
        renderer.draw(target.orthoContext());
        return target.meanChannel(32, 32, 2, 0) + target.meanChannel(32, 32, 2, 1);
    };
    const double convex = brightness([k](float x, float y) { return -k * (x * x + y * y); });
    const double flat = brightness([](float, float) { return 0.0f; });
    const double concave = brightness([k](float x, float y) { return k * (x * x + y * y); });
    // The margin of 8 applies to the sum of two channels, so rounding in either channel can't
    // decide the order.
    EXPECT_GT(convex, flat + 8.0);
    EXPECT_GT(flat, concave + 8.0);
}

// The offscreen size is taken from the context at each draw, not fixed when the material is made.
TEST_F(MaterialRender, TargetsFollowTheViewportSize)
{
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(0.5f), shared());
    Velm::VGLMaterialCavity material;
    // Nothing has been drawn yet, so the size is still the invalid default QSize.
    EXPECT_EQ(material.targetSize(), QSize());
    Velm::VGLObjectRenderer renderer(geometry.data(), &material, 0, true);
    {
        // This target is destroyed before the second draw, so the material can't rely on anything
        // that belonged to it.
        GLTest::Target target(kMaterialSize);
        renderer.draw(target.orthoContext());
        EXPECT_EQ(material.targetSize(), kMaterialSize);
    }
    GLTest::Target small(QSize(32, 16));
    renderer.draw(small.orthoContext());
    EXPECT_EQ(material.targetSize(), QSize(32, 16));
    EXPECT_EQ(small.pool()->count(), 1);
    // The one pooled framebuffer is free again after the draw, ready for the next material that
    // draws into this target.
    EXPECT_EQ(small.pool()->freeCount(), 1);
    // The cavity path binds a framebuffer of its own in between; the caller's must be bound again
    // when draw returns.
    EXPECT_EQ(Velm::VGLFramebuffer::currentBinding(), small.fbo()->handle());
}

TEST_F(MaterialRender, SurfaceVariantFollowsTheFlagsAndTheTexture)
{
    Velm::VGLMaterialCavity material;
    // The lists are compared in order, so the sequence of the feature names is part of the
    // expectation.
    EXPECT_EQ(material.surfaceFeatures(), QStringList{"isLightingEnabled"});
    material.setTextureEnabled(false);
    Velm::VGLTexture texture(QSize(2, 2), GL_LINEAR, GL_REPEAT);
    // A texture alone does not select the textured variant while its flag is off.
    material.setTexture(&texture);
    EXPECT_EQ(material.surfaceFeatures(), QStringList{"isLightingEnabled"});
    material.setTextureEnabled(true);
    material.setIndexColorEnabled(true);
    EXPECT_EQ(material.surfaceFeatures(),
              (QStringList{"isTextureEnabled", "isLightingEnabled", "isIndexColorEnabled"}));
    // Asked last, so it covers the variant chosen after all the flag changes and not just the
    // initial one.
    EXPECT_TRUE(material.hasSurfaceProgram());
}

// Edges through pixel centres: columns and rows 16 and 47 of a 64 x 64 view.
TEST_F(MaterialRender, WireframeCoversTheEdgesOfAQuadOnly)
{
    const float half = 1.0f - 16.5f / 32.0f;
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(half), shared());
    Velm::VGLMaterialWireframe wire;
    ASSERT_TRUE(wire.isValid());
    // With alpha 128 the exact comparison also shows that the line colour is stored as given;
    // source-alpha blending over the cleared target would roughly halve the channels.
    const QColor color(17, 26, 34, 128);
    wire.setColor(color);
    GLTest::Target target(kMaterialSize);
    Velm::VGLObjectRenderer renderer(geometry.data(), &wire, 0, false);
    renderer.draw(target.orthoContext());
    // Stays four pixels away from the corners at 16 and 47, where two edges meet.
    for (int i = 20; i <= 43; ++i) {
        EXPECT_EQ(target.pixel(16, i), color) << "left " << i;
        EXPECT_EQ(target.pixel(47, i), color) << "right " << i;
        EXPECT_EQ(target.pixel(i, 16), color) << "top " << i;
        EXPECT_EQ(target.pixel(i, 47), color) << "bottom " << i;
    }
    // Three points lie within the quad, two of them only two pixels from an edge, and two lie
    // outside it. Together they bound the line width on both sides.
    for (QPoint inside : {QPoint(32, 32), QPoint(18, 18), QPoint(45, 30), QPoint(14, 30), QPoint(30, 50)})
        EXPECT_EQ(target.pixel(inside.x(), inside.y()), QColor(0, 0, 0, 0)) << inside.x() << "," << inside.y();
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST_F(MaterialRender, PolygonOffsetLetsTheWireframeWinOnTheSurfaceEdges)
{
    EdgeQuadScene scene(0);
    EXPECT_EQ(scene.renderer.passCount(), 2);
    scene.renderer.draw(scene.target.orthoContext());
    // Column 16 is on the left edge, where surface and line have the same depth before the offset.
    EXPECT_EQ(scene.target.pixel(16, 32), scene.wire.color());
    EXPECT_NE(scene.target.pixel(32, 32), scene.wire.color());
    EXPECT_NE(scene.target.pixel(32, 32), QColor(0, 0, 0, 0));
    // The renderer has to leave both states disabled, or later drawing in the same context would
    // inherit them.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(MaterialRender, CulledPassDrawsNothingAndTheNextStartsWithoutCulling)
{
    // The quad faces the camera, so culling front faces removes it.
    EdgeQuadScene scene(GL_FRONT);
    scene.renderer.draw(scene.target.orthoContext());
    EXPECT_EQ(scene.target.pixel(32, 32), QColor(0, 0, 0, 0));
    // The line survives although the surface pass was culled, so the culling of one pass does not
    // reach the next.
    EXPECT_EQ(scene.target.pixel(16, 32), scene.wire.color());
    GLint mode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    EXPECT_EQ(mode, GL_BACK);
}

// With its only pass hidden, draw must not touch GL state at all, not even to reset it.
TEST_F(MaterialRender, InvisiblePassesLeaveStateAlone)
{
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(0.5f), shared());
    Velm::VGLMaterialCavity surface;
    GLTest::Target target(kMaterialSize);
    Velm::VGLObjectRenderer renderer(geometry.data(), &surface, 0, true);
    renderer.setPassVisible(0, false);
    EXPECT_FALSE(renderer.passVisible(0));
    // Deliberately not the default state: a renderer that set or reset culling anyway would be
    // noticed.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    renderer.draw(target.orthoContext());
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(target.pixel(32, 32), QColor(0, 0, 0, 0));
    // The context outlives this test, so the changed state is put back for the tests that follow.
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

TEST_F(MaterialRender, ModelMatrixMovesEveryPass)
{
    EdgeQuadScene scene(0);
    QMatrix4x4 shift;
    shift.translate(8.0f / 32.0f, 0, 0); // eight pixels to the right
    scene.renderer.setModelMatrix(shift);
    scene.renderer.draw(scene.target.orthoContext());
    EXPECT_EQ(scene.target.pixel(24, 32), scene.wire.color());
    EXPECT_EQ(scene.target.pixel(55, 32), scene.wire.color());
    // Column 20 is inside the quad at its old place, 16 to 47, but outside the moved one, 24 to
    // 55. A surface pass that ignored the matrix would colour it.
    EXPECT_EQ(scene.target.pixel(20, 32), QColor(0, 0, 0, 0));
}

// A material whose program could not be built draws nothing and raises no error.
TEST_F(MaterialRender, MaterialWithoutProgramDrawsNothing)
{
    // Uploaded while the context is still current; only the materials are meant to go without one.
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(0.5f), shared());
    shared()->context()->doneCurrent();
    Velm::VGLMaterialWireframe wire; // no context: the program cannot be built
    Velm::VGLMaterialCavity surface;
    EXPECT_FALSE(wire.isValid());
    EXPECT_FALSE(surface.hasSurfaceProgram());
    // The target and the renderer need a context again, and the materials stay without programs
    // after it is back.
    ASSERT_TRUE(shared()->makeCurrent());
    GLTest::Target target(kMaterialSize);
    Velm::VGLObjectRenderer renderer(geometry.data(), &surface, 0, true);
    renderer.addPass(&wire, 0, false);
    renderer.draw(target.orthoContext());
    // A second draw shows that the first one left nothing behind that breaks the next.
    renderer.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(32, 32), QColor(0, 0, 0, 0));
    EXPECT_EQ(target.pixel(0, 32), QColor(0, 0, 0, 0));
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

} // namespace
