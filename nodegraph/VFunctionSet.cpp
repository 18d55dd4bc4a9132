/*
 * Defines the base's virtual destructor out of line, in one translation unit.
 */
#include "nodegraph/VFunctionSet.h"

namespace Velm {

VFunctionSet::~VFunctionSet() = default;

} // namespace Velm
