/*
 * Passes execute, undo and redo on to a list of owned sub-commands. The list has to be filled
 * through addUpdatePoints before execute, since a command without sub-commands changes nothing.
 */
#include "modules/pointcorrespondence/VCmdModifyPointOnTr.h"

#include "modules/pointcorrespondence/VCmdUpdatePointsOnTr.h"

#include <QDebug>

namespace VelmPlugin {

VCmdModifyPointOnTr::VCmdModifyPointOnTr(PointListsHolder* widget)
    : VCommandPointsOnTr(QStringLiteral("Correspondence points modify"), widget)
{}

VCmdModifyPointOnTr::~VCmdModifyPointOnTr()
{
    qDeleteAll(subCommands);
}

void VCmdModifyPointOnTr::addUpdatePoints(const QVector<Velm::VPointOnTriangle>& newLeft,
                                          const QVector<Velm::VPointOnTriangle>& newRight)
{
    qDebug() << " cmd update pts";
    subCommands.append(new VCmdUpdatePointsOnTr(widget, newLeft, newRight));
}

Velm::VCommandResult VCmdModifyPointOnTr::execute()
{
    // Returned as it stands when the list is empty; otherwise the last sub-command's result
    // replaces it.
    Velm::VCommandResult result(0);
    for (Velm::VCommand* command : qAsConst(subCommands)) {
        result = command->execute();
        if (result.failed)
            qFatal("Correspondence points update command failed");
    }
    return result;
}

void VCmdModifyPointOnTr::undo()
{
    // Backwards, because a later sub-command took its old lists from the state the earlier ones
    // left: after A and B, undoing B brings back A's lists, and only then can A restore the
    // original ones.
    for (int i = subCommands.size() - 1; i >= 0; --i)
        subCommands[i]->undo();
}

void VCmdModifyPointOnTr::redo()
{
    for (Velm::VCommand* command : qAsConst(subCommands))
        command->redo();
}

} // namespace VelmPlugin
