#pragma once
// Reading a texture's content back to the CPU (diagnostics and tests).
// Threads: GUI thread with a context of the shared family current.
#include <QImage>
#include <QVector4D>
#include <QVector>

namespace Velm {

class VGLTextureBase;

// RGBA8888 image of the texture's size, first row = top of the picture.
QImage readTextureImage(const VGLTextureBase& texture);

// width x height texels; entry y * width + x is texel (x, y) counted from the
// bottom row. Empty for an empty texture.
QVector<QVector4D> readTextureRGBA32(const VGLTextureBase& texture);

} // namespace Velm
