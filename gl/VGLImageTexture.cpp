/*
 * Ties the creation and deletion of one texture to a shared context, making it current before
 * each.
 */
#include "gl/VGLImageTexture.h"

#include "gl/VGLSharedContext.h"
#include "gl/VGLTexture.h"

#include <QImage>

namespace Velm {

VGLImageTexture::VGLImageTexture(const QImage& image, VGLSharedContext* context, bool* ok) : m_context(context)
{
    if (!m_context || !m_context->makeCurrent()) {
        if (ok)
            *ok = false;
        return;
    }
    m_texture = new VGLTexture(image, GL_LINEAR, GL_REPEAT, ok);
}

VGLImageTexture::~VGLImageTexture()
{
    if (!m_texture)
        return;
    // m_context needs no check here, because m_texture is set only after the constructor has found
    // it usable.
    m_context->makeCurrent();
    delete m_texture;
}

} // namespace Velm
