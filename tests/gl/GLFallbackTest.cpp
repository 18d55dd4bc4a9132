// On a driver that offers OpenGL 2.1 without framebuffer objects the materials
// take their single-pass paths and still draw, without GL errors. Mesa is told
// so before the application (and its global share context) exists.
#include "GLTestSupport.h"

#include "gl/HGLGeom.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLMaterialWireframe.h"
#include "gl/VGLSharedGeometry.h"

namespace {

// Draws a flat quad through HGLGeom into a hand-built GL target and compares single pixels with
// colours computed on the CPU. This variable's initialiser sets the Mesa overrides during static
// initialisation; the first test confirms that the context obeyed them, without which the drawing
// test would prove nothing about the fallback. RawTarget stays bound from construction to
// destruction, so both the draw and the pixel reads act on it.
const bool g_gl21Driver = GLTest::emulateMesaDriver("2.1", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object");

const QSize kSize(64, 64);

// Colour target made with the plain entry points, since Qt itself will not
// offer framebuffer objects on this context.
class RawTarget
{
public:
    RawTarget()
    {
        QOpenGLFunctions* f = GLTest::gl();
        glGenTextures(1, &m_color);
        glBindTexture(GL_TEXTURE_2D, m_color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize.width(), kSize.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and only level 0 exists here; GL_NEAREST
        // makes the texture complete without them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        f->glGenRenderbuffers(1, &m_depth);
        f->glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        f->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, kSize.width(), kSize.height());
        f->glGenFramebuffers(1, &m_fbo);
        f->glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
        f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, kSize.width(), kSize.height());
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~RawTarget()
    {
        QOpenGLFunctions* f = GLTest::gl();
        // Unbinds and deletes the framebuffer first, so nothing refers to the attachments when
        // they go.
        f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        f->glDeleteFramebuffers(1, &m_fbo);
        f->glDeleteRenderbuffers(1, &m_depth);
        glDeleteTextures(1, &m_color);
    }
    QColor pixel(int x, int y) const
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        // GL counts rows from the bottom while y counts from the top: with 64 rows, y = 4 reads
        // row 59.
        glReadPixels(x, kSize.height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // Kept for the test to assert, since the ASSERT macros return from the function and cannot be
    // used in a constructor.
    bool complete = false;

private:
    GLuint m_color = 0, m_depth = 0, m_fbo = 0;
};

TEST(GL21Driver, FeaturesReportNoMultipassTargets)
{
    REQUIRE_GL_CONTEXT();
    ASSERT_TRUE(g_gl21Driver);
    EXPECT_EQ(QOpenGLContext::currentContext()->format().version(), qMakePair(2, 1));
    const Velm::VGLFeatures features = Velm::VGLFeatures::current();
    EXPECT_FALSE(features.framebufferObjects);
    EXPECT_FALSE(features.multipassTargets());
    // Only the framebuffer extensions were removed, so the single-pass draw below still pulls its
    // vertices from textures.
    EXPECT_TRUE(features.vertexPulling());
}

TEST(GL21Driver, MeshDisplayDrawsTheLitSurfaceInOnePassAndTheWireframe)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    // Gives 0.484375, which puts the left edge at (1 - 0.484375) * 32 = 16.5, the centre of pixel
    // column 16, where the wireframe is sampled below.
    const float half = 1.0f - 16.5f / 32.0f;
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(half), shared);
    Velm::HGLGeom display(&geometry, shared);
    // Cavity is on, so a single pass below comes from the missing targets and not from a setting.
    EXPECT_TRUE(display.surfaceMaterial()->cavityEnabled());
    RawTarget target;
    ASSERT_TRUE(target.complete);
    GLTest::takeGLErrors();
    Velm::VGLFramebufferPool pool(GLTest::gl());
    QMatrix4x4 view;
    view.translate(0, 0, -5);
    QMatrix4x4 projection;
    projection.ortho(-1, 1, -1, 1, 0.5f, 20.f);
    display.draw(Velm::VGLRenderContext(view, projection, kSize, GLTest::gl(), QColor(0, 0, 0, 0), &pool));
    EXPECT_FALSE(display.surfaceMaterial()->lastDrawWasTwoPass());
    EXPECT_EQ(pool.count(), 0);
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());

    // The lit colour alone: no cavity mix.
    const GLTest::FlatExpectation e = GLTest::flatPlaneColours(QColor(61, 129, 255), QPoint(32, 32), kSize, true);
    // Red is 61 + 0.02 * 255, about 66; an even cavity mix would give about 90, far outside the
    // tolerance of 1.
    const QColor centre = target.pixel(32, 32);
    EXPECT_NEAR(centre.red(), e.cA[0], 1.0);
    EXPECT_NEAR(centre.green(), e.cA[1], 1.0);
    EXPECT_NEAR(centre.blue(), e.cA[2], 1.0);
    EXPECT_EQ(target.pixel(16, 32), display.wireframeMaterial()->color());
    EXPECT_EQ(target.pixel(4, 4), QColor(0, 0, 0, 0));
}

} // namespace
