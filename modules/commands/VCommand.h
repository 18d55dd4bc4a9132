#pragma once
// Base of every undoable change. A command is executed exactly once; from then
// on its owner only alternates undo() and redo() on the same object, so
// execute() records whatever undo() and redo() need and redo() never
// recomputes it.
//
// Ownership: a command handed to VCommandsController::doCommand belongs to
// the stack from then on. Threads: the thread of the data it changes (the GUI
// thread for every command of the application). Failure: execute() answers a
// failed VCommandResult and must then have changed nothing; undo() and redo()
// cannot fail.

#include "modules/commands/VCommandResult.h"

#include <QString>

namespace Velm {

class VCommand
{
public:
    explicit VCommand(const QString& name);
    virtual ~VCommand();

    VCommand(const VCommand&) = delete;
    VCommand& operator=(const VCommand&) = delete;

    virtual VCommandResult execute() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    // Extra text for the log lines; empty unless a command has more to say.
    virtual QString description() const;

    // Used in log lines and as the title of the failure box.
    const QString& name() const { return m_name; }

private:
    const QString m_name;
};

} // namespace Velm
