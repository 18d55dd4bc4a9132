#pragma once
// Owner of one GL 2D texture with a single mipmap level: storage of a size and
// format, one filter and one wrap mode for both coordinates. Subclasses fix
// the formats (VGLTexture, VGLTextureRGBA32, VGLTextureDepthComp).
//
// Ownership: the GL name lives from construction to destruction; a target of
// another size is a new object. Threads: GUI thread, with a context of the
// shared family current for construction, use and destruction. Failure: an
// allocation error is logged ("Can not create image, out of memory" for an
// exhausted GPU) and clears *ok when given; the object stays usable.
#include <QSize>
#include <qopengl.h>

namespace Velm {

class VGLTextureBase
{
public:
    VGLTextureBase(QSize size, GLint internalFormat, GLenum format, GLenum type, GLint filter, GLint wrapMode,
                   bool* ok = nullptr);
    virtual ~VGLTextureBase();

    void bind() const;
    void release() const;
    GLuint textureId() const { return m_textureId; }
    // Read back from GL (binds the texture, then 0).
    QSize size() const;
    bool isBound() const;
    // Magnification filter of the texture bound to GL_TEXTURE_2D (bind first):
    // GL_LINEAR or, for anything else, GL_NEAREST.
    GLint filter() const;

private:
    VGLTextureBase(const VGLTextureBase&) = delete;
    VGLTextureBase& operator=(const VGLTextureBase&) = delete;

    GLuint m_textureId = 0;
};

} // namespace Velm
