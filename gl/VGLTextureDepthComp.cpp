/*
 * Fixes the base texture to a depth component format with float data and adds no behaviour.
 */
#include "gl/VGLTextureDepthComp.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLTextureDepthComp::VGLTextureDepthComp(QSize size, GLint filter, GLint wrapMode, bool* ok)
    : VGLTextureBase(size, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, filter, wrapMode, ok)
{}

} // namespace Velm
