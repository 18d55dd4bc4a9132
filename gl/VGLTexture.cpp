/*
 * Fills an RGBA8 texture from a QImage, after converting the image to GL's byte and row order.
 */
#include "gl/VGLTexture.h"

#include <QDebug>
#include <QImage>

namespace Velm {

VGLTexture::VGLTexture(QSize size, GLint filter, GLint wrapMode, bool* ok)
    : VGLTextureBase(size, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, filter, wrapMode, ok)
{}

VGLTexture::VGLTexture(const QImage& image, GLint filter, GLint wrapMode, bool* ok)
    : VGLTexture(image.size(), filter, wrapMode, ok)
{
    setImage(image);
}

bool VGLTexture::setImage(const QImage& image)
{
    if (image.isNull())
        return false;
    // The size is read back from GL, which leaves texture 0 bound; hence the bind() before the
    // upload.
    const QSize target = size();
    if (image.width() > target.width() || image.height() > target.height()) {
        qWarning("Image of %dx%d does not fit a texture of %dx%d", image.width(), image.height(), target.width(),
                 target.height());
        return false;
    }
    // RGBA byte order with the first row at the bottom, as GL counts rows.
    const QImage glImage = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
    bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A smaller image overwrites just its own rectangle: 16x16 in a 64x64 texture leaves the
    // texels from 16 on unchanged.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, glImage.width(), glImage.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                    glImage.constBits());
    release();
    return true;
}

} // namespace Velm
