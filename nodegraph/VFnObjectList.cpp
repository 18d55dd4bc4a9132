/*
 * Gives list operations on a handle that belongs to the caller. Reads look at the shared object
 * directly; changes go through dataForWrite(), which may make the handle point at a private clone
 * first. When the handle holds no object list, the changing methods do nothing.
 */
#include "nodegraph/VFnObjectList.h"

#include "nodegraph/VDataTypeObjectList.h"
#include "nodegraph/VObjectListData.h"

namespace Velm {

namespace {

VObjectListData* listOf(const VDataRef& data)
{
    // The type id test is what makes the cast valid, and it also filters out null handles.
    return isObjectList(data) ? static_cast<VObjectListData*>(data.data()) : nullptr;
}

} // namespace

VFnObjectList::VFnObjectList(VDataRef* data) : VFunctionSet(data) {}

VObjectListData* VFnObjectList::data() const
{
    return listOf(*m_data);
}

VObjectListData* VFnObjectList::dataForWrite()
{
    // Tested before the write access, so data of another kind is not cloned for nothing.
    if (!isObjectList(*m_data))
        return nullptr;
    return static_cast<VObjectListData*>(m_data->dataForWrite());
}

int VFnObjectList::count() const
{
    VObjectListData* list = data();
    return list ? list->items().size() : 0;
}

VDataRef VFnObjectList::at(int index) const
{
    return data()->items().at(index);
}

QVector<VDataRef> VFnObjectList::items() const
{
    return items(*m_data);
}

QVector<VDataRef> VFnObjectList::items(const VDataRef& data)
{
    VObjectListData* list = listOf(data);
    return list ? list->items() : QVector<VDataRef>();
}

bool VFnObjectList::equals(const VDataRef& other) const
{
    VObjectListData* mine = data();
    VObjectListData* theirs = listOf(other);
    if (!mine || !theirs)
        return false;
    // Compares lengths and then handles in order. Handles are equal only when they point at the
    // same object, so two lists of separate objects with equal contents differ.
    return mine->items() == theirs->items();
}

void VFnObjectList::clear()
{
    if (VObjectListData* list = dataForWrite())
        list->mutableItems().clear();
}

void VFnObjectList::append(const VDataRef& item)
{
    if (VObjectListData* list = dataForWrite())
        list->mutableItems().append(item);
}

void VFnObjectList::set(int index, const VDataRef& item)
{
    if (VObjectListData* list = dataForWrite())
        list->mutableItems()[index] = item;
}

void VFnObjectList::removeAt(int index)
{
    if (VObjectListData* list = dataForWrite())
        list->mutableItems().remove(index);
}

} // namespace Velm
