/*
 * Sets the GL point size, then leaves the drawing to the base class.
 */
#include "gl/VGLRendererPoints.h"

namespace Velm {

VGLRendererPoints::VGLRendererPoints(VGLTexBuffer* positions, VGLBufferFloat* indices)
    : VGLRendererBasic(positions, indices, GL_POINTS)
{}

void VGLRendererPoints::draw(const VGLRenderContext& context)
{
    // Global GL state, so it must precede the base draw.
    glPointSize(m_pointSize);
    VGLRendererBasic::draw(context);
}

} // namespace Velm
