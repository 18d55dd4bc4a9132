/*
 * Stores a context and a surface as given and makes them current together only when both are
 * present.
 */
#include "nodegraph/VDataGLContext.h"

#include <QOpenGLContext>

namespace Velm {

VDataGLContext::VDataGLContext(QOpenGLContext* context, QSurface* surface) : m_context(context), m_surface(surface) {}

bool VDataGLContext::makeCurrent() const
{
    return m_context && m_surface && m_context->makeCurrent(m_surface);
}

} // namespace Velm
