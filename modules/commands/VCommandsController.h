#pragma once
// An undo stack: runs commands, keeps the executed ones for undo and redo,
// drops the redo branch when a new command arrives and evicts the oldest
// command beyond an optional limit. A command that fails is reported to the
// user in a message box (when it brings a message) and deleted.
//
// Ownership: doCommand takes every command handed to it; the stack deletes
// the ones it drops (failed, redo branch discarded, evicted) and all others in
// its destructor. Threads: GUI thread only (the failure box is a widget);
// posted() reaches process() through the event loop of the stack's thread.
//
//     Velm::VCommandsController stack(-1);   // no limit
//     stack.doCommand(new MyCommand(...));    // executed and stored
//     stack.undo();                           // MyCommand::undo
//     stack.redo();                           // MyCommand::redo

#include "modules/commands/VCommand.h"
#include "modules/commands/VCommandResult.h"

#include <QList>
#include <QMetaType>
#include <QObject>

namespace Velm {

class VCommandsController : public QObject
{
    Q_OBJECT

public:
    // maxCommands: the most commands kept, -1 for no limit (0 counts as 1).
    explicit VCommandsController(int maxCommands, QObject* parent = nullptr);
    ~VCommandsController() override;

    // Executes the command and stores it on success; a failed command is
    // deleted. Always emits commandExecuted.
    VCommandResult doCommand(VCommand* command);
    // False when there is nothing to undo (nothing is logged or emitted then).
    bool undo();
    // False when the redo branch is empty.
    bool redo();
    bool canUndo() const { return m_currentIndex >= 0; }
    bool canRedo() const { return m_currentIndex < m_commands.size() - 1; }

    int count() const { return m_commands.size(); }
    // Index of the command that the next undo reverts; -1 when none.
    int currentIndex() const { return m_currentIndex; }
    int maxCommands() const { return m_maxCommands; }

public slots:
    void process(Velm::VCommand* command);

signals:
    void commandExecuted();
    // Queued to process(): the command runs after the current event.
    void posted(Velm::VCommand* command);

private:
    // The modal information box of a failed command.
    void reportFailure(const QString& title, const QString& message);

    QList<VCommand*> m_commands;
    int m_maxCommands;
    int m_currentIndex = -1;
};

} // namespace Velm

Q_DECLARE_METATYPE(Velm::VCommand*)
