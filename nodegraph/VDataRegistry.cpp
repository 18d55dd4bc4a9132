#include "nodegraph/VDataRegistry.h"

namespace Velm {

VDataRegistry& VDataRegistry::instance()
{
    // Never destroyed: handles in static objects may still let go at exit.
    static VDataRegistry* registry = new VDataRegistry;
    return *registry;
}

void VDataRegistry::add(VData* data)
{
    m_objects.append(data);
}

void VDataRegistry::remove(VData* data)
{
    const int index = m_objects.indexOf(data);
    if (index >= 0)
        m_objects.remove(index);
}

bool VDataRegistry::contains(const VData* data) const
{
    return m_objects.contains(const_cast<VData*>(data));
}

} // namespace Velm
