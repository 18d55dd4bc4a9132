/*
 * Switches both sides between two stored snapshots of their lists. execute records the lists it is
 * about to replace and then runs redo, so undo depends on an earlier execute, while redo takes no
 * new snapshot.
 */
#include "modules/pointcorrespondence/VCmdUpdatePointsOnTr.h"

namespace VelmPlugin {

VCmdUpdatePointsOnTr::VCmdUpdatePointsOnTr(PointListsHolder* widget, const QVector<Velm::VPointOnTriangle>& newLeft,
                                           const QVector<Velm::VPointOnTriangle>& newRight)
    : VCommandPointsOnTr(QStringLiteral("UpdatePointsOnTr"), widget), newLeft(newLeft), newRight(newRight)
{}

Velm::VCommandResult VCmdUpdatePointsOnTr::execute()
{
    // Must be read before redo overwrites the lists, or undo would put the new points back.
    oldLeft = widget->points(0);
    oldRight = widget->points(1);
    redo();
    return Velm::VCommandResult(0);
}

void VCmdUpdatePointsOnTr::undo()
{
    widget->setPoints(oldLeft, 0);
    widget->setPoints(oldRight, 1);
}

void VCmdUpdatePointsOnTr::redo()
{
    widget->setPoints(newLeft, 0);
    widget->setPoints(newRight, 1);
}

} // namespace VelmPlugin
