#include "gl/VGLDepthTexture.h"

#include <QOpenGLFunctions>

namespace Velm {

void VGLDepthTexture::create(QSize size, GLint filter)
{
    destroy();
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, size.width(), size.height(), 0,
                 GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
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
    m_name = GLuint(-1);
}

} // namespace Velm
