// Framebuffer objects, the pool and borrowing inside a pass.
#include "GLTestSupport.h"

#include "gl/VGLFramebuffer.h"
#include "gl/VGLRenderbuffer.h"
#include "gl/VGLTexture.h"

namespace {

// Checks the framebuffer wrappers against GL's real state, not just their own records. The pool
// case counts and reuses slots, the attachment cases compare recorded points with what GL reports,
// and the borrowing case nests two framebuffers and follows the binding back outwards.
// attachedName asks about whichever framebuffer is bound to GL_FRAMEBUFFER, so a test must bind
// the one it means before calling it.
GLint attachedName(GLenum attachment)
{
    // A failed query writes nothing, so -1 stays distinct from 0, which stands for an empty
    // attachment point.
    GLint name = -1;
    GLTest::gl()->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

TEST(VGLFramebufferPool, AcquireReleaseReusesTheFirstFree)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLFramebufferPool pool(GLTest::gl());
    EXPECT_EQ(pool.firstFreeIndex(), -1);
    Velm::VGLFramebuffer* a = pool.acquire();
    Velm::VGLFramebuffer* b = pool.acquire();
    EXPECT_NE(a, b);
    pool.release(a);
    // a took slot 0 and b slot 1, so releasing a makes 0 the first free slot and the next acquire
    // hands a out again instead of growing the pool.
    EXPECT_EQ(pool.firstFreeIndex(), 0);
    EXPECT_EQ(pool.acquire(), a);
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.freeCount(), 0);
    EXPECT_EQ(pool.firstFreeIndex(), -1);

    // A framebuffer from elsewhere changes nothing.
    Velm::VGLFramebuffer stranger(GLTest::gl());
    pool.release(&stranger);
    EXPECT_EQ(pool.freeCount(), 0);
    pool.release(b);
    EXPECT_EQ(pool.freeCount(), 1);
    EXPECT_TRUE(pool.isFree(1));
}

TEST(VGLFramebuffer, DetachClearsEveryRecordedPointOnce)
{
    REQUIRE_GL_CONTEXT();
    Velm::VGLTexture first(QSize(4, 4), GL_NEAREST, GL_CLAMP_TO_EDGE);
    Velm::VGLTexture second(QSize(4, 4), GL_NEAREST, GL_CLAMP_TO_EDGE);
    Velm::VGLRenderbuffer depth(QSize(4, 4), GLTest::gl());
    Velm::VGLFramebuffer framebuffer(GLTest::gl());
    framebuffer.bind();
    EXPECT_TRUE(framebuffer.isBound());
    EXPECT_TRUE(framebuffer.attachColorTexture(first));
    // Attaching to an occupied point replaces the texture there, so the set keeps one entry and GL
    // names second, not first.
    EXPECT_TRUE(framebuffer.attachTexture(second, GL_COLOR_ATTACHMENT0));
    EXPECT_TRUE(framebuffer.attachDepthRenderbuffer(depth));
    EXPECT_EQ(framebuffer.texturePoints(), QSet<GLenum>{GL_COLOR_ATTACHMENT0});
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT0), GLint(second.textureId()));
    // The framebuffer stays bound until release() because the attachment queries below read the
    // bound one.
    framebuffer.detachAll();
    EXPECT_TRUE(framebuffer.texturePoints().isEmpty());
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT0), 0);
    EXPECT_EQ(attachedName(GL_DEPTH_ATTACHMENT), 0);
    EXPECT_FALSE(framebuffer.isComplete());
    framebuffer.release();
    EXPECT_EQ(Velm::VGLFramebuffer::currentBinding(), QOpenGLContext::currentContext()->defaultFramebufferObject());
    EXPECT_GE(Velm::VGLFramebuffer::maxColorAttachments(), 1);
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST(VGLFramebuffer, ColourStepIncompleteSkipsTheDepthStep)
{
    REQUIRE_GL_CONTEXT();
    // An image of no texels leaves the colour attachment incomplete.
    Velm::VGLTexture emptyColor(QSize(0, 0), GL_NEAREST, GL_CLAMP_TO_EDGE);
    Velm::VGLRenderbuffer depth(QSize(4, 4), GLTest::gl());
    Velm::VGLFramebuffer framebuffer(GLTest::gl());
    framebuffer.bind();
    // Colour is attached and checked first; when that fails the call returns false before touching
    // depth, so the depth point still reads 0.
    EXPECT_FALSE(framebuffer.attachColorTextureAndDepthRenderbuffer(emptyColor, depth));
    EXPECT_EQ(attachedName(GL_DEPTH_ATTACHMENT), 0);
    framebuffer.detachAll();
    framebuffer.release();
    // GL queues errors until they are read; dropping them here keeps them out of a later test that
    // expects none.
    GLTest::takeGLErrors();
}

TEST(VGLFramebuffer, NameZeroBindsTheDefaultFramebufferObject)
{
    REQUIRE_GL_CONTEXT();
    GLTest::Target target(QSize(8, 8));
    // With the target bound, the context's default framebuffer is its own (0 here).
    Velm::VGLFramebuffer framebuffer(GLTest::gl());
    framebuffer.bind();
    ASSERT_EQ(Velm::VGLFramebuffer::currentBinding(), framebuffer.framebufferId());
    // release() goes to the context's default framebuffer, not back to the target's, which was
    // bound before.
    framebuffer.release();
    EXPECT_EQ(Velm::VGLFramebuffer::currentBinding(), QOpenGLContext::currentContext()->defaultFramebufferObject());
}

TEST(VGLBorrowedFramebuffer, RestoresThePreviousBindingAndReturnsToPool)
{
    REQUIRE_GL_CONTEXT();
    GLTest::Target target(QSize(8, 8));
    const GLuint outer = target.fbo()->handle();
    ASSERT_EQ(Velm::VGLFramebuffer::currentBinding(), outer);
    Velm::VGLTexture color(QSize(8, 8), GL_NEAREST, GL_CLAMP_TO_EDGE);
    {
        // The target's pool starts empty, so this borrowing creates slot 0 and the nested one slot
        // 1.
        Velm::VGLBorrowedFramebuffer first(target.pool());
        EXPECT_EQ(Velm::VGLFramebuffer::currentBinding(), first->framebufferId());
        first->attachColorTexture(color);
        {
            // Nested borrowing (cavity inside the shadow pass) takes a second one.
            Velm::VGLBorrowedFramebuffer second(target.pool());
            EXPECT_NE(second.framebuffer(), first.framebuffer());
            EXPECT_EQ(target.pool()->freeCount(), 0);
        }
        EXPECT_EQ(Velm::VGLFramebuffer::currentBinding(), first->framebufferId());
        EXPECT_EQ(target.pool()->freeCount(), 1);
    }
    EXPECT_EQ(Velm::VGLFramebuffer::currentBinding(), outer);
    EXPECT_EQ(target.pool()->count(), 2);
    EXPECT_EQ(target.pool()->freeCount(), 2);
    // The texture is no longer attached to the pooled framebuffer.
    target.pool()->framebuffer(0)->bind();
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT0), 0);
    // Leaves no pooled framebuffer bound when the target's destructor destroys the pool.
    target.fbo()->bind();
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

} // namespace
