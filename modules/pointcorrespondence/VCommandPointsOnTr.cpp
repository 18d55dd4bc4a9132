/*
 * Hands the name to the command base and keeps the holder pointer through which derived commands
 * read and write the lists.
 */
#include "modules/pointcorrespondence/VCommandPointsOnTr.h"

namespace VelmPlugin {

VCommandPointsOnTr::VCommandPointsOnTr(const QString& name, PointListsHolder* widget)
    : Velm::VCommand(name), widget(widget)
{}

} // namespace VelmPlugin
