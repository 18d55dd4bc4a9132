/*
 * Passes the name to VCommand and keeps the unowned controller pointer for derived commands.
 */
#include "nodegraph/VCommandNodeGraph.h"

namespace Velm {

VCommandNodeGraph::VCommandNodeGraph(VNodeGraphController* controller, const QString& name)
    : VCommand(name), m_controller(controller)
{}

VCommandNodeGraph::~VCommandNodeGraph() = default;

} // namespace Velm
