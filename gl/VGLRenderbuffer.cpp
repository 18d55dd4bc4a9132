/*
 * Allocates depth storage once, in the constructor, and frees it in the destructor; each GL call
 * goes through the borrowed function table, which must therefore outlive the object.
 */
#include "gl/VGLRenderbuffer.h"

#include <QOpenGLFunctions>

namespace Velm {

VGLRenderbuffer::VGLRenderbuffer(QSize size, QOpenGLFunctions* functions) : m_functions(functions)
{
    m_functions->glGenRenderbuffers(1, &m_renderbufferId);
    m_functions->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbufferId);
    m_functions->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, size.width(), size.height());
    // Leaves no renderbuffer bound, whatever was bound before the constructor ran.
    m_functions->glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

VGLRenderbuffer::~VGLRenderbuffer()
{
    m_functions->glDeleteRenderbuffers(1, &m_renderbufferId);
}

void VGLRenderbuffer::bind()
{
    m_functions->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbufferId);
}

void VGLRenderbuffer::release()
{
    m_functions->glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

} // namespace Velm
