#pragma once
// Base of undo commands that change a graph through its controller. The
// framework has no concrete graph command; editors derive their own.
// Ownership: the controller is not owned and must outlive the command.

#include "modules/commands/VCommand.h"

namespace Velm {

class VNodeGraphController;

class VCommandNodeGraph : public VCommand
{
public:
    VCommandNodeGraph(VNodeGraphController* controller, const QString& name);
    ~VCommandNodeGraph() override;

    VNodeGraphController* controller() const { return m_controller; }

private:
    VNodeGraphController* m_controller;
};

} // namespace Velm
