/*
 * Stores a kind's id, name and colour, and supplies the defaults a subclass may override: a reader
 * that yields a null handle and a null auxiliary pointer.
 */
#include "nodegraph/VDataType.h"

namespace Velm {

VDataType::VDataType(int id, const QString& name, const QColor& color) : m_id(id), m_name(name), m_color(color) {}

VDataType::~VDataType() = default;

VDataRef VDataType::createFromJson(const QJsonValue&, const VDataTypeTable&) const
{
    return VDataRef();
}

void* VDataType::auxiliary() const
{
    return nullptr;
}

} // namespace Velm
