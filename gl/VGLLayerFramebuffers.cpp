/*
 * Creates, replaces and frees the GL storage that layers are drawn into. The framebuffer object
 * and plane last as long as the instance, while textures and depth buffer are replaced together on
 * resize, so a caller must attach the new ones before drawing.
 */
#include "gl/VGLLayerFramebuffers.h"

#include "gl/VGLFramebuffer.h"
#include "gl/VGLRenderPlane.h"
#include "gl/VGLRenderbuffer.h"
#include "gl/VGLTexture.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLLayerFramebuffers::VGLLayerFramebuffers(QSize size, QOpenGLFunctions* functions, bool withDepthBuffer)
    : m_functions(functions), m_withDepthBuffer(withDepthBuffer)
{
    m_framebuffer = new VGLFramebuffer(functions);
    m_plane = new VGLRenderPlane();
    createTargets(size);
}

VGLLayerFramebuffers::~VGLLayerFramebuffers()
{
    delete m_plane;
    // Needs m_framebuffer alive to detach from, so the framebuffer is deleted last.
    deleteTargets();
    delete m_framebuffer;
}

void VGLLayerFramebuffers::resize(QSize size)
{
    deleteTargets();
    createTargets(size);
}

void VGLLayerFramebuffers::createTargets(QSize size)
{
    // A zero-sized widget still gets valid (1 x 1) storage.
    const QSize storage = size.expandedTo(QSize(1, 1));
    m_size = size;
    m_layerTexture0 = new VGLTexture(storage, GL_NEAREST, GL_CLAMP_TO_EDGE);
    m_layerTexture1 = new VGLTexture(storage, GL_NEAREST, GL_CLAMP_TO_EDGE);
    if (m_withDepthBuffer)
        m_depthBuffer = new VGLRenderbuffer(storage, m_functions);
}

void VGLLayerFramebuffers::deleteTargets()
{
    // Detach first: deleting a texture does not detach it from a framebuffer object that is not
    // bound.
    m_framebuffer->bind();
    m_framebuffer->detachAll();
    m_framebuffer->release();
    delete m_layerTexture0;
    delete m_layerTexture1;
    delete m_depthBuffer;
    m_layerTexture0 = m_layerTexture1 = nullptr;
    m_depthBuffer = nullptr;
}

} // namespace Velm
