/*
 * Does the counting behind the handles. Construction, assignment, destruction and detaching all go
 * through retain and release, which tie the registry entry to the count: in at one, out and
 * deleted at zero. The other methods forward to the object and answer for a null handle
 * themselves.
 */
#include "nodegraph/VDataRef.h"

#include "nodegraph/VData.h"
#include "nodegraph/VDataRegistry.h"
#include "nodegraph/VDataType.h"

namespace Velm {

void VDataRef::retain(VData* data)
{
    if (!data)
        return;
    // The first count enters the object into the registry, so an object
    // handed to a second adopting handle is still listed once.
    if (++data->m_refCount == 1)
        VDataRegistry::instance().add(data);
}

void VDataRef::release(VData* data)
{
    if (!data)
        return;
    // The entry leaves the registry before the delete, so the list never holds a dangling pointer.
    // Deleting the object also destroys its attribute handles, which may release further objects
    // from here.
    if (--data->m_refCount == 0) {
        VDataRegistry::instance().remove(data);
        delete data;
    }
}

VDataRef::VDataRef(VData* fresh) : m_data(fresh)
{
    retain(m_data);
}

VDataRef::VDataRef(const VDataRef& other) : m_data(other.m_data)
{
    retain(m_data);
}

VDataRef& VDataRef::operator=(const VDataRef& other)
{
    if (m_data == other.m_data)
        return *this;
    VData* former = m_data;
    // Retained before the former object is released: that release may delete an object whose
    // attributes hold the other handle, and the new object must survive it.
    retain(other.m_data);
    m_data = other.m_data;
    release(former);
    return *this;
}

VDataRef::~VDataRef()
{
    release(m_data);
}

VDataType* VDataRef::type() const
{
    return m_data ? m_data->type() : nullptr;
}

int VDataRef::typeId() const
{
    return VDataType::idOf(type());
}

QString VDataRef::typeName() const
{
    return VDataType::nameOf(type());
}

QJsonValue VDataRef::toJson() const
{
    return m_data ? m_data->toJson() : QJsonValue();
}

int VDataRef::compare(const VDataRef& other) const
{
    // With a null on either side the handles decide: null against an object gives 0 - 1 = -1, two
    // nulls give 0.
    if (!m_data || !other.m_data)
        return (m_data ? 1 : 0) - (other.m_data ? 1 : 0);
    return m_data->compare(other.m_data);
}

bool VDataRef::hasAttribute(const QString& name) const
{
    return m_data && m_data->hasAttribute(name);
}

VDataRef VDataRef::attribute(const QString& name) const
{
    return m_data ? m_data->attribute(name) : VDataRef();
}

void VDataRef::setAttribute(const QString& name, const VDataRef& value)
{
    if (m_data)
        m_data->setAttribute(name, value);
}

void* VDataRef::auxiliary() const
{
    VDataType* t = type();
    return t ? t->auxiliary() : nullptr;
}

void VDataRef::detach()
{
    if (!m_data)
        return;
    VData* copy = m_data->clone();
    retain(copy);
    VData* former = m_data;
    m_data = copy;
    release(former);
}

void VDataRef::detachIfShared()
{
    // This handle holds one count itself, so any count other than 1 means another handle shares
    // the object.
    if (m_data && m_data->m_refCount != 1)
        detach();
}

VData* VDataRef::dataForWrite()
{
    detachIfShared();
    return m_data;
}

} // namespace Velm
