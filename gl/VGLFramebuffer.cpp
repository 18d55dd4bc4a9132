/*
 * Wraps the GL calls that create, bind, fill and empty a framebuffer object. The working order is
 * bind(), attach, draw, detach, release(). Points filled through attachTexture() are recorded in a
 * set, which detachTextures() later walks; the other attach methods either go through it or leave
 * no record.
 */
#include "gl/VGLFramebuffer.h"

#include "gl/VGLRenderbuffer.h"
#include "gl/VGLTextureBase.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace Velm {

namespace {
// Inside a QOpenGLWidget the default framebuffer is an object with a name other than 0, so binding
// a literal 0 would miss the widget's surface.
GLuint defaultFramebuffer()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->defaultFramebufferObject() : 0;
}
} // namespace

VGLFramebuffer::VGLFramebuffer(QOpenGLFunctions* functions) : m_functions(functions)
{
    m_functions->glGenFramebuffers(1, &m_framebufferId);
}

VGLFramebuffer::~VGLFramebuffer()
{
    m_functions->glDeleteFramebuffers(1, &m_framebufferId);
}

void VGLFramebuffer::bind()
{
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId ? m_framebufferId : defaultFramebuffer());
}

void VGLFramebuffer::release()
{
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
}

bool VGLFramebuffer::isBound() const
{
    return currentBinding() == m_framebufferId;
}

// Asks GL itself, so bindings made outside this class are seen too.
GLuint VGLFramebuffer::currentBinding()
{
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return GLuint(binding);
}

// Checks whatever is bound to GL_FRAMEBUFFER, which is this object only after bind().
bool VGLFramebuffer::isComplete() const
{
    return m_functions->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool VGLFramebuffer::attachTexture(const VGLTextureBase& texture, GLenum attachment)
{
    // Being a set, it holds a point once however often a texture is attached there.
    m_texturePoints.insert(attachment);
    m_functions->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture.textureId(), 0);
    return isComplete();
}

bool VGLFramebuffer::attachColorTexture(const VGLTextureBase& texture)
{
    return attachTexture(texture, GL_COLOR_ATTACHMENT0);
}

bool VGLFramebuffer::attachColorTextureAndDepthRenderbuffer(const VGLTextureBase& texture,
                                                            const VGLRenderbuffer& renderbuffer)
{
    // The && stops at an incomplete colour attachment: the depth buffer is then not attached,
    // while the texture stays.
    return attachColorTexture(texture) && attachDepthRenderbuffer(renderbuffer);
}

bool VGLFramebuffer::attachDepthRenderbuffer(const VGLRenderbuffer& renderbuffer)
{
    m_functions->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                           renderbuffer.renderbufferId());
    return isComplete();
}

bool VGLFramebuffer::attachColorAndDepthTextures(const VGLTextureBase& color, const VGLTextureBase& depth)
{
    return attachColorTexture(color) && attachTexture(depth, GL_DEPTH_ATTACHMENT);
}

bool VGLFramebuffer::attachDepthTexture(const VGLTextureBase& texture)
{
    m_functions->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture.textureId(), 0);
    return isComplete();
}

void VGLFramebuffer::detachTextures()
{
    for (GLenum point : qAsConst(m_texturePoints))
        m_functions->glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
    m_texturePoints.clear();
}

void VGLFramebuffer::detachDepthRenderbuffer()
{
    // Name 0 empties the depth point whatever it holds, so this also removes a texture put there
    // by attachDepthTexture().
    m_functions->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
}

void VGLFramebuffer::detachAll()
{
    detachTextures();
    detachDepthRenderbuffer();
}

int VGLFramebuffer::maxColorAttachments()
{
    GLint count = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &count);
    return count;
}

} // namespace Velm
