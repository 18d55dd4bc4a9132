/*
 * Fixes the base texture to four 32-bit floats per texel, nothing more.
 */
#include "gl/VGLTextureRGBA32.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLTextureRGBA32::VGLTextureRGBA32(QSize size, GLint filter, GLint wrapMode, bool* ok)
    : VGLTextureBase(size, GL_RGBA32F, GL_RGBA, GL_FLOAT, filter, wrapMode, ok)
{}

} // namespace Velm
