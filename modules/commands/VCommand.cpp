/*
 * Supplies the command base's name storage, destructor and empty default description.
 */
#include "modules/commands/VCommand.h"

namespace Velm {

VCommand::VCommand(const QString& name) : m_name(name) {}

VCommand::~VCommand() = default;

QString VCommand::description() const
{
    return QString();
}

} // namespace Velm
