/*
 * Anchors the mesh displays' virtual destructor in one translation unit.
 */
#include "gl/VGLGeomAbstract.h"

namespace Velm {

VGLGeomAbstract::~VGLGeomAbstract() = default;

} // namespace Velm
