/*
 * Creates, binds and deletes one depth texture through its GL name, where GLuint(-1) means that
 * none exists.
 */
#include "gl/VGLDepthTexture.h"

#include "gl/GLHelpers.h"

#include <QOpenGLFunctions>

namespace Velm {

void VGLDepthTexture::create(QSize size, GLint filter)
{
    // Frees any earlier texture first, so calling create again for a new size does not leak the
    // old name.
    destroy();
    m_name = createTexture2D(size.width(), size.height(), GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, filter,
                             GL_CLAMP_TO_EDGE);
}

void VGLDepthTexture::bind() const
{
    if (isCreated())
        glBindTexture(GL_TEXTURE_2D, m_name);
}

void VGLDepthTexture::release() const
{
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool VGLDepthTexture::isBound() const
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return isCreated() && GLuint(bound) == m_name;
}

void VGLDepthTexture::destroy()
{
    if (!isCreated())
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &m_name);
    // Restoring the marker makes a second destroy() return early.
    m_name = GLuint(-1);
}

} // namespace Velm
