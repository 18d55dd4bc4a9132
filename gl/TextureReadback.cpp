/*
 * Copies level 0 of a texture from GL into a buffer allocated beforehand, returning before any GL
 * call when there is nothing to fill.
 */
#include "gl/TextureReadback.h"

#include "gl/VGLTextureBase.h"

namespace Velm {

QImage readTextureImage(const VGLTextureBase& texture)
{
    const QSize size = texture.size();
    QImage image(size, QImage::Format_RGBA8888);
    if (image.isNull())
        return image;
    texture.bind();
    // RGBA8888 rows are a multiple of 4 bytes long, so this alignment adds no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    texture.release();
    // GL delivers the bottom row first; the vertical flip makes it the last.
    return image.mirrored();
}

QVector<QVector4D> readTextureRGBA32(const VGLTextureBase& texture)
{
    const QSize size = texture.size();
    if (size.isEmpty())
        return QVector<QVector4D>();
    QVector<QVector4D> texels(size.width() * size.height());
    static_assert(sizeof(QVector4D) == 4 * sizeof(float), "QVector4D must be four packed floats");
    texture.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    texture.release();
    return texels;
}

} // namespace Velm
