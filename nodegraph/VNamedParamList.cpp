/*
 * Keeps names, values and types in parallel lists, with a hash from name to position for lookups
 * by name. Entries are added through append() alone, which grows the lists in step.
 */
#include "nodegraph/VNamedParamList.h"

namespace Velm {

void VNamedParamList::append(const QString& name, const VDataRef& value, VDataType* type)
{
    // The size before the append is the new entry's position, so this insert must precede
    // m_names.append().
    m_index.insert(name, m_names.size());
    m_names.append(name);
    m_values.append(value);
    m_types.append(type);
}

void VNamedParamList::add(const QString& name, VDataType* type)
{
    append(name, VDataRef(), type);
}

void VNamedParamList::add(const QString& name, const VDataRef& value)
{
    append(name, value, value.type());
}

VDataRef VNamedParamList::value(const QString& name) const
{
    return contains(name) ? m_values.at(indexOf(name)) : VDataRef();
}

bool VNamedParamList::isNull(const QString& name) const
{
    return value(name).isNull();
}

void VNamedParamList::set(const QString& name, const VDataRef& value)
{
    // The test matters because indexOf() gives 0 for an absent name, which would overwrite the
    // first value.
    if (contains(name))
        m_values[indexOf(name)] = value;
}

void VNamedParamList::clear(const QString& name)
{
    set(name, VDataRef());
}

void VNamedParamList::clearAll()
{
    for (VDataRef& value : m_values)
        value = VDataRef();
}

} // namespace Velm
