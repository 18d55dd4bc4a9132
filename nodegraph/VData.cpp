#include "nodegraph/VData.h"

namespace Velm {

VData::VData(VDataType* type) : m_type(type) {}

// A new object is counted by the handles that take it, never by its source's.
VData::VData(const VData& other) : m_refCount(0), m_type(other.m_type), m_attributes(other.m_attributes) {}

VData::~VData() = default;

QJsonValue VData::toJson() const
{
    return QJsonValue();
}

int VData::compare(const VData*) const
{
    return 0;
}

bool VData::hasAttribute(const QString& name) const
{
    return m_attributes.contains(name);
}

VDataRef VData::attribute(const QString& name) const
{
    return m_attributes.value(name);
}

void VData::setAttribute(const QString& name, const VDataRef& value)
{
    m_attributes[name] = value;
}

} // namespace Velm
