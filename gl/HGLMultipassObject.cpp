/*
 * Answers no for every pass until a subclass overrides it.
 */
#include "gl/HGLMultipassObject.h"

namespace Velm {

bool HGLMultipassObject::hasPass(int) const
{
    return false;
}

} // namespace Velm
