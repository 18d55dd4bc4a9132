#pragma once
// Base of the commands that change the correspondence points of the page. The
// commands are snapshots of both sides' lists, so undo and redo only put
// lists back.
//
// Ownership: the holder (the page widget) is not owned and outlives the
// undo stack that keeps the commands. Threads: GUI thread.

#include "modules/commands/VCommand.h"
#include "modules/pointcorrespondence/PointListsHolder.h"

namespace VelmPlugin {

class VCommandPointsOnTr : public Velm::VCommand
{
public:
    VCommandPointsOnTr(const QString& name, PointListsHolder* widget);

protected:
    PointListsHolder* widget;
};

} // namespace VelmPlugin
