/*
 * Passes the type on to VData and asks Qt for the calling thread's current context.
 */
#include "nodegraph/VDataGL.h"

#include <QOpenGLContext>

namespace Velm {

VDataGL::VDataGL(VDataType* type) : VData(type) {}

bool hasCurrentGLContext()
{
    return QOpenGLContext::currentContext() != nullptr;
}

} // namespace Velm
