/*
 * Makes, binds and deletes a framebuffer with one colour texture, the surface that a block is
 * drawn into. Creation first deletes what an earlier call left, then builds both objects and asks
 * GL whether they fit together; a failure is cleaned up by the same function that callers use. GL
 * calls need a current context throughout.
 */
#include "modules/texture/VGLExtrapolationTarget.h"

#include <QOpenGLContext>

namespace Velm {

// Asked from the context because Qt may itself draw into a framebuffer object, so the default one
// need not be 0.
GLuint VGLExtrapolationTarget::defaultFramebuffer() const
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->defaultFramebufferObject() : 0;
}

bool VGLExtrapolationTarget::create(const QSize& size, QString* error)
{
    destroy();
    m_functions.initializeOpenGLFunctions();
    // Drains older errors, so that the check after the set-up sees only errors raised here.
    while (m_functions.glGetError() != GL_NO_ERROR) {
    }
    m_functions.glGenFramebuffers(1, &m_framebuffer);
    m_functions.glGenTextures(1, &m_colourTexture);
    m_functions.glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    m_functions.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             nullptr);
    m_functions.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_functions.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_functions.glBindTexture(GL_TEXTURE_2D, 0);
    m_functions.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_functions.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colourTexture, 0);
    const GLenum status = m_functions.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const GLenum glError = m_functions.glGetError();
    m_functions.glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
    // Set before the result is judged: destroy() returns at once while this is false and would
    // leave the objects of a failed set-up undeleted.
    m_created = true;
    if (status == GL_FRAMEBUFFER_COMPLETE && glError == GL_NO_ERROR)
        return true;
    if (error) {
        *error = status != GL_FRAMEBUFFER_COMPLETE
                     ? QStringLiteral("The extrapolation target of %1 x %2 texels is incomplete (status 0x%3).")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(status, 0, 16)
                     : QStringLiteral("OpenGL error %1 while creating the extrapolation target.").arg(glError);
    }
    destroy();
    return false;
}

void VGLExtrapolationTarget::bind()
{
    m_functions.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer ? m_framebuffer : defaultFramebuffer());
}

void VGLExtrapolationTarget::release()
{
    m_functions.glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
}

void VGLExtrapolationTarget::destroy()
{
    if (!m_created)
        return;
    // Unbinds the framebuffer first; deleting a bound one makes GL fall back to 0, which may not
    // be the context's default.
    m_functions.glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
    m_functions.glDeleteFramebuffers(1, &m_framebuffer);
    m_functions.glDeleteTextures(1, &m_colourTexture);
    m_framebuffer = 0;
    m_colourTexture = 0;
    m_created = false;
}

} // namespace Velm
