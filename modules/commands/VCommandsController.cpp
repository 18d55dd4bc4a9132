/*
 * Keeps executed commands in one list with an index on the last one in effect; entries up to it
 * can be undone, later ones redone. undo and redo only move the index, while a successful
 * doCommand also changes the list. Posted commands end up in doCommand too, by way of the event
 * loop.
 */
#include "modules/commands/VCommandsController.h"

#include <QDebug>
#include <QMessageBox>

namespace Velm {

VCommandsController::VCommandsController(int maxCommands, QObject* parent)
    : QObject(parent), m_maxCommands(maxCommands < 0 ? -1 : qMax(1, maxCommands))
{
    // A queued connection copies its arguments into an event, which requires the pointer type to
    // be registered.
    qRegisterMetaType<VCommand*>("Velm::VCommand*");
    connect(this, &VCommandsController::posted, this, &VCommandsController::process, Qt::QueuedConnection);
}

VCommandsController::~VCommandsController()
{
    qDeleteAll(m_commands);
}

VCommandResult VCommandsController::doCommand(VCommand* command)
{
    qDebug().noquote() << QStringLiteral("Do command: %1 %2").arg(command->name(), command->description());
    const VCommandResult result = command->execute();
    if (result.failed) {
        if (!result.message.isEmpty()) {
            reportFailure(QStringLiteral("Command %1").arg(command->name()), result.message);
            qDebug().noquote() << "Error:" << result.message;
        }
        // Nobody else holds it: a failed command would otherwise leak.
        delete command;
    } else {
        // A failed command never gets here, so it leaves the redo branch intact. With five
        // commands and index 2, entries 4 and 3 are deleted.
        while (m_commands.size() > m_currentIndex + 1)
            delete m_commands.takeLast();
        // Trimming the redo branch first keeps its commands from counting towards the limit.
        if (m_maxCommands > 0 && m_commands.size() >= m_maxCommands)
            delete m_commands.takeFirst();
        m_commands.append(command);
        // Taken from the size because eviction shifts the entries: a full stack of three stays at
        // index 2.
        m_currentIndex = m_commands.size() - 1;
    }
    emit commandExecuted();
    return result;
}

bool VCommandsController::undo()
{
    if (m_currentIndex < 0)
        return false;
    VCommand* command = m_commands[m_currentIndex];
    qDebug().noquote() << QStringLiteral("Undo command: %1 %2").arg(command->name(), command->description());
    command->undo();
    --m_currentIndex;
    emit commandExecuted();
    return true;
}

bool VCommandsController::redo()
{
    // An empty stack ends here as well, since both sides are -1.
    if (m_currentIndex >= m_commands.size() - 1)
        return false;
    VCommand* command = m_commands[m_currentIndex + 1];
    qDebug().noquote() << QStringLiteral("Redo command: %1 %2").arg(command->name(), command->description());
    command->redo();
    ++m_currentIndex;
    emit commandExecuted();
    return true;
}

void VCommandsController::process(VCommand* command)
{
    doCommand(command);
}

void VCommandsController::reportFailure(const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok);
    box.exec();
}

} // namespace Velm
