#include "nodegraph/VNodeOutput.h"

#include "nodegraph/VDataType.h"

namespace Velm {

QString VNodeOutput::typeName() const
{
    return m_type ? m_type->name() : QString();
}

QColor VNodeOutput::typeColor() const
{
    return m_type ? m_type->color() : QColor();
}

int VNodeOutput::typeId() const
{
    return m_type ? m_type->id() : -1;
}

} // namespace Velm
