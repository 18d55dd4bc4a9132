#pragma once
// Render targets of a viewport that draws into its own (possibly
// multisampled) framebuffer and copies each layer out by blitting: the layer
// textures, framebuffer and render plane of VGLLayerFramebuffers without a
// depth buffer, and the OpenGL 3.0 functions for the blit.
//
// Ownership and threads as VGLLayerFramebuffers; needs a context that offers
// the OpenGL 3.0 function set (the viewport checks before making one).
#include "gl/VGLLayerFramebuffers.h"

class QOpenGLContext;
class QOpenGLFunctions_3_0;

namespace Velm {

class VGLLayerBlitTargets : public VGLLayerFramebuffers
{
public:
    VGLLayerBlitTargets(QSize size, QOpenGLContext* context);

    // Copies the colour of the context's default framebuffer into the layer's texture.
    void blitInto(int layer);

private:
    QOpenGLContext* m_context = nullptr;
    QOpenGLFunctions_3_0* m_functions30 = nullptr;
};

} // namespace Velm
