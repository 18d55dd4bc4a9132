#include "gl/VGLLayerBlitTargets.h"

#include "gl/VGLFramebuffer.h"
#include "gl/VGLRenderPlane.h"
#include "gl/VGLTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_0>

namespace Velm {

VGLLayerBlitTargets::VGLLayerBlitTargets(QSize size, QOpenGLContext* context)
    : m_context(context)
{
    m_functions30 = context->versionFunctions<QOpenGLFunctions_3_0>();
    if (m_functions30)
        m_functions30->initializeOpenGLFunctions();
    m_framebuffer = new VGLFramebuffer(context->functions());
    m_plane = new VGLRenderPlane();
    createTargets(size);
}

VGLLayerBlitTargets::~VGLLayerBlitTargets()
{
    delete m_plane;
    deleteTargets();
    delete m_framebuffer;
}

void VGLLayerBlitTargets::resize(QSize size)
{
    deleteTargets();
    createTargets(size);
}

void VGLLayerBlitTargets::createTargets(QSize size)
{
    const QSize storage = size.expandedTo(QSize(1, 1));
    m_size = size;
    m_layerTexture0 = new VGLTexture(storage, GL_NEAREST, GL_CLAMP_TO_EDGE);
    m_layerTexture1 = new VGLTexture(storage, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

void VGLLayerBlitTargets::deleteTargets()
{
    m_framebuffer->bind();
    m_framebuffer->detachAll();
    m_framebuffer->release();
    delete m_layerTexture0;
    delete m_layerTexture1;
    m_layerTexture0 = m_layerTexture1 = nullptr;
}

void VGLLayerBlitTargets::blitInto(int layer)
{
    if (!m_functions30)
        return;
    const GLuint defaultFramebuffer = m_context->defaultFramebufferObject();
    VGLTexture* texture = layerTexture(layer);
    texture->bind();
    m_framebuffer->bind();
    m_framebuffer->detachTextures();
    m_framebuffer->attachColorTexture(*texture);
    m_framebuffer->release();
    texture->release();
    m_functions30->glBindFramebuffer(GL_READ_FRAMEBUFFER, defaultFramebuffer);
    m_functions30->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer->framebufferId());
    const int w = m_size.width(), h = m_size.height();
    m_functions30->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_functions30->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
}

} // namespace Velm
