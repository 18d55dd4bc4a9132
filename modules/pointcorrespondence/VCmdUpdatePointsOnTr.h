#pragma once
// Replaces both sides' point lists. The lists found on the page are taken when
// the command executes, not when it is built, and undo puts both back, also
// the side that the change left alone. Never fails.

#include "modules/pointcorrespondence/VCommandPointsOnTr.h"

#include <QVector>

namespace VelmPlugin {

class VCmdUpdatePointsOnTr : public VCommandPointsOnTr
{
public:
    VCmdUpdatePointsOnTr(PointListsHolder* widget, const QVector<Velm::VPointOnTriangle>& newLeft,
                         const QVector<Velm::VPointOnTriangle>& newRight);

    Velm::VCommandResult execute() override;
    void undo() override;
    void redo() override;

private:
    QVector<Velm::VPointOnTriangle> oldLeft;
    QVector<Velm::VPointOnTriangle> newLeft;
    QVector<Velm::VPointOnTriangle> oldRight;
    QVector<Velm::VPointOnTriangle> newRight;
};

} // namespace VelmPlugin
