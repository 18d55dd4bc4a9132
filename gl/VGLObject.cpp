#include "gl/VGLObject.h"

namespace Velm {

VGLObject::~VGLObject() = default;

} // namespace Velm
