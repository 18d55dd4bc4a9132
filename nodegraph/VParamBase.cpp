/*
 * Starts the chain with 0; derived constructors run later and append theirs.
 */
#include "nodegraph/VParamBase.h"

namespace Velm {

VParamBase::VParamBase() : m_kinds{KindBase} {}

VParamBase::~VParamBase() = default;

} // namespace Velm
