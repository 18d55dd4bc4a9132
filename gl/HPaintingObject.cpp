/*
 * Defines the destructor out of line, giving the vtable one home.
 */
#include "gl/HPaintingObject.h"

namespace Velm {

HPaintingObject::~HPaintingObject() = default;

} // namespace Velm
