/*
 * Creates one GL texture, reports allocation errors, and answers questions about it by asking GL
 * instead of keeping copies. Binding and queries act on the active texture unit, and size(),
 * release() and the destructor leave texture 0 bound there.
 */
#include "gl/VGLTextureBase.h"

#include "gl/GLHelpers.h"

#include <QDebug>

namespace Velm {

VGLTextureBase::VGLTextureBase(QSize size, GLint internalFormat, GLenum format, GLenum type, GLint filter,
                               GLint wrapMode, bool* ok)
{
    // Errors left by earlier calls must not be taken for this allocation's.
    clearGLErrors();
    m_textureId = createTexture2D(size.width(), size.height(), internalFormat, format, type, filter, wrapMode);
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY)
        qDebug("Can not create image, out of memory");
    else if (error != GL_NO_ERROR)
        qDebug("Can not create image, GL error 0x%x", error);
    // Written on failure alone, so the caller has to set *ok to true beforehand.
    if (error != GL_NO_ERROR && ok)
        *ok = false;
    clearGLErrors();
}

VGLTextureBase::~VGLTextureBase()
{
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &m_textureId);
}

void VGLTextureBase::bind() const
{
    glBindTexture(GL_TEXTURE_2D, m_textureId);
}

void VGLTextureBase::release() const
{
    glBindTexture(GL_TEXTURE_2D, 0);
}

QSize VGLTextureBase::size() const
{
    GLint width = 0;
    GLint height = 0;
    // This replaces the unit's current binding, so a caller that needs the texture afterwards must
    // bind it again.
    bind();
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    release();
    return QSize(width, height);
}

bool VGLTextureBase::isBound() const
{
    // Looks at the active unit alone; a texture bound on another unit yields false.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return GLuint(bound) == m_textureId;
}

GLint VGLTextureBase::filter() const
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    return value == GL_LINEAR ? GL_LINEAR : GL_NEAREST;
}

} // namespace Velm
