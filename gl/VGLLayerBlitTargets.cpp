/*
 * Copies the colour of the context's default framebuffer into one layer texture per call. The
 * texture is attached to the inherited framebuffer object, which becomes the draw side while the
 * default framebuffer is the read side.
 */
#include "gl/VGLLayerBlitTargets.h"

#include "gl/VGLFramebuffer.h"
#include "gl/VGLTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_0>

namespace Velm {

VGLLayerBlitTargets::VGLLayerBlitTargets(QSize size, QOpenGLContext* context)
    : VGLLayerFramebuffers(size, context->functions(), false), m_context(context)
{
    // Null when the context cannot supply these functions; blitInto then returns without copying.
    m_functions30 = context->versionFunctions<QOpenGLFunctions_3_0>();
    if (m_functions30)
        m_functions30->initializeOpenGLFunctions();
}

void VGLLayerBlitTargets::blitInto(int layer)
{
    if (!m_functions30)
        return;
    const GLuint defaultFramebuffer = m_context->defaultFramebufferObject();
    VGLTexture* texture = layerTexture(layer);
    texture->bind();
    framebuffer()->bind();
    framebuffer()->detachTextures();
    framebuffer()->attachColorTexture(*texture);
    framebuffer()->release();
    texture->release();
    m_functions30->glBindFramebuffer(GL_READ_FRAMEBUFFER, defaultFramebuffer);
    m_functions30->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer()->framebufferId());
    const int w = size().width(), h = size().height();
    // Both rectangles are the same size because a blit from a multisampled framebuffer may not
    // scale.
    m_functions30->glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_functions30->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
}

} // namespace Velm
