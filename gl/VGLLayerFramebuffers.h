#pragma once
// Render targets of a viewport that draws each layer into a texture of its
// own and composites them (the framebuffer strategy): one framebuffer object,
// an RGBA8 colour texture per layer and a depth renderbuffer, all of the
// widget's size, plus the render plane that draws the textures. The blitting
// strategy's targets (VGLLayerBlitTargets) are these without the depth buffer.
//
// Ownership: owns everything; belongs to the viewport and dies with the
// viewport's context current (framebuffer objects are per context). The
// function table is borrowed from that context.
#include <QSize>

class QOpenGLFunctions;

namespace Velm {

class VGLFramebuffer;
class VGLRenderPlane;
class VGLRenderbuffer;
class VGLTexture;

class VGLLayerFramebuffers
{
public:
    VGLLayerFramebuffers(QSize size, QOpenGLFunctions* functions, bool withDepthBuffer = true);
    virtual ~VGLLayerFramebuffers();

    // New textures and depth buffer of the size; the framebuffer and the plane stay.
    void resize(QSize size);
    QSize size() const { return m_size; }

    VGLFramebuffer* framebuffer() const { return m_framebuffer; }
    VGLTexture* layerTexture(int layer) const { return layer == 0 ? m_layerTexture0 : m_layerTexture1; }
    // Null without a depth buffer.
    VGLRenderbuffer* depthBuffer() const { return m_depthBuffer; }
    VGLRenderPlane* plane() const { return m_plane; }

private:
    Q_DISABLE_COPY(VGLLayerFramebuffers)
    void createTargets(QSize size);
    void deleteTargets();

    QSize m_size;
    QOpenGLFunctions* m_functions = nullptr;
    bool m_withDepthBuffer = true;
    VGLFramebuffer* m_framebuffer = nullptr;
    VGLTexture* m_layerTexture0 = nullptr;
    VGLTexture* m_layerTexture1 = nullptr;
    VGLRenderbuffer* m_depthBuffer = nullptr;
    VGLRenderPlane* m_plane = nullptr;
};

} // namespace Velm
