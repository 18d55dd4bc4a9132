#include "gl/VGLData.h"

namespace Velm {

VGLData::~VGLData() = default;

} // namespace Velm
