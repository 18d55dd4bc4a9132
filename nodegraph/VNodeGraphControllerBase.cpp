/*
 * Hands the parent to QObject, so a parented controller is deleted with it.
 */
#include "nodegraph/VNodeGraphControllerBase.h"

namespace Velm {

VNodeGraphControllerBase::VNodeGraphControllerBase(QObject* parent) : QObject(parent) {}

VNodeGraphControllerBase::~VNodeGraphControllerBase() = default;

} // namespace Velm
