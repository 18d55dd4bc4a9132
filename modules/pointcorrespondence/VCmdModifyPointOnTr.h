#pragma once
// The command that the point page puts on its undo stack for one change of the
// points: a sequence of sub-commands (the page adds exactly one update of both
// lists), executed and redone in order and undone in reverse.
//
// Ownership: owns its sub-commands. Failure: the point sub-commands never
// fail; one that does is a programming error and ends the process.

#include "modules/pointcorrespondence/VCommandPointsOnTr.h"

#include <QVector>

namespace VelmPlugin {

class VCmdModifyPointOnTr : public VCommandPointsOnTr
{
public:
    explicit VCmdModifyPointOnTr(PointListsHolder* widget);
    ~VCmdModifyPointOnTr() override;

    // Appends an update of both lists for the same page.
    void addUpdatePoints(const QVector<Velm::VPointOnTriangle>& newLeft,
                         const QVector<Velm::VPointOnTriangle>& newRight);
    int subCommandCount() const { return subCommands.size(); }

    Velm::VCommandResult execute() override;
    void undo() override;
    void redo() override;

private:
    QVector<Velm::VCommand*> subCommands;
};

} // namespace VelmPlugin
