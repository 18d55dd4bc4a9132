#include "gl/VCamera.h"

namespace Velm {

VCamera::~VCamera() = default;

} // namespace Velm
