/*
 * Asks VDataType's static functions about the stored type pointer, leaving a null type for them to
 * handle.
 */
#include "nodegraph/VNodeOutput.h"

#include "nodegraph/VDataType.h"

namespace Velm {

QString VNodeOutput::typeName() const
{
    return VDataType::nameOf(m_type);
}

QColor VNodeOutput::typeColor() const
{
    return VDataType::colorOf(m_type);
}

int VNodeOutput::typeId() const
{
    return VDataType::idOf(m_type);
}

} // namespace Velm
