#pragma once
// 8-bit RGBA texture: images, marker sprites, the glyph atlas and colour
// render targets. Contract of VGLTextureBase.
#include "gl/VGLTextureBase.h"

class QImage;

namespace Velm {

class VGLTexture : public VGLTextureBase
{
public:
    VGLTexture(QSize size, GLint filter, GLint wrapMode, bool* ok = nullptr);
    // Storage of the image's size filled with the image.
    VGLTexture(const QImage& image, GLint filter, GLint wrapMode, bool* ok = nullptr);

    // Uploads the image at (0, 0), bottom row first as GL expects. An image
    // larger than the texture is refused with a warning and returns false.
    bool setImage(const QImage& image);
};

} // namespace Velm
