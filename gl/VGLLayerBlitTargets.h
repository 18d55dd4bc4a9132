#pragma once
// Render targets of a viewport that draws into its own (possibly
// multisampled) framebuffer and copies each layer out by blitting: a
// framebuffer object, an RGBA8 texture per layer of the widget's size, the
// render plane, and the OpenGL 3.0 functions for the blit.
//
// Ownership and threads as VGLLayerFramebuffers; needs a context that offers
// the OpenGL 3.0 function set (the viewport checks before making one).
#include <QSize>

class QOpenGLContext;
class QOpenGLFunctions_3_0;

namespace Velm {

class VGLFramebuffer;
class VGLRenderPlane;
class VGLTexture;

class VGLLayerBlitTargets
{
public:
    VGLLayerBlitTargets(QSize size, QOpenGLContext* context);
    ~VGLLayerBlitTargets();

    void resize(QSize size);
    QSize size() const { return m_size; }
    // Copies the colour of the context's default framebuffer into the layer's texture.
    void blitInto(int layer);

    VGLFramebuffer* framebuffer() const { return m_framebuffer; }
    VGLTexture* layerTexture(int layer) const { return layer == 0 ? m_layerTexture0 : m_layerTexture1; }
    VGLRenderPlane* plane() const { return m_plane; }

private:
    Q_DISABLE_COPY(VGLLayerBlitTargets)
    void createTargets(QSize size);
    void deleteTargets();

    QSize m_size;
    QOpenGLContext* m_context = nullptr;
    QOpenGLFunctions_3_0* m_functions30 = nullptr;
    VGLFramebuffer* m_framebuffer = nullptr;
    VGLTexture* m_layerTexture0 = nullptr;
    VGLTexture* m_layerTexture1 = nullptr;
    VGLRenderPlane* m_plane = nullptr;
};

} // namespace Velm
