#pragma once
// One framebuffer object that remembers the attachment points it has given a
// texture, so that detaching leaves no texture attached.
//
// Every attach and detach acts on the framebuffer bound to GL_FRAMEBUFFER:
// callers bind first. Framebuffer objects are not shared between contexts:
// one belongs to the context whose function table it got. Ownership: owns its
// GL name, borrows textures and renderbuffers. Failure: incompleteness is
// reported only through the boolean results.
#include <QSet>
#include <qopengl.h>

class QOpenGLFunctions;

namespace Velm {

class VGLRenderbuffer;
class VGLTextureBase;

class VGLFramebuffer
{
public:
    explicit VGLFramebuffer(QOpenGLFunctions* functions);
    ~VGLFramebuffer();

    // A name of 0 binds the current context's default framebuffer object.
    void bind();
    // Binds the current context's default framebuffer object.
    void release();
    bool isBound() const;
    GLuint framebufferId() const { return m_framebufferId; }
    static GLuint currentBinding();

    bool isComplete() const;
    bool attachTexture(const VGLTextureBase& texture, GLenum attachment);
    bool attachColorTexture(const VGLTextureBase& texture);
    bool attachColorTextureAndDepthRenderbuffer(const VGLTextureBase& texture, const VGLRenderbuffer& renderbuffer);
    bool attachDepthRenderbuffer(const VGLRenderbuffer& renderbuffer);
    bool attachColorAndDepthTextures(const VGLTextureBase& color, const VGLTextureBase& depth);
    // Not recorded: detachTextures() leaves a depth texture attached this way.
    bool attachDepthTexture(const VGLTextureBase& texture);
    void detachTextures();
    void detachDepthRenderbuffer();
    void detachAll();

    static int maxColorAttachments();

    // Attachment points recorded since the last detach.
    QSet<GLenum> texturePoints() const { return m_texturePoints; }

private:
    VGLFramebuffer(const VGLFramebuffer&) = delete;
    VGLFramebuffer& operator=(const VGLFramebuffer&) = delete;

    GLuint m_framebufferId = 0;
    QOpenGLFunctions* m_functions = nullptr;
    QSet<GLenum> m_texturePoints;
};

} // namespace Velm
