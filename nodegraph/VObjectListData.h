#pragma once
// A list of data objects of any kinds (null items allowed): the one data kind
// the framework ships. Its JSON form is an array whose elements are null or
// {"dataType": id, "value": the item's JSON}; VDataTypeObjectList reads it.
//
// Ownership: the items are shared handles; a clone shares the same item
// objects. Threads: one thread. Write through VFnObjectList or after
// VDataRef::dataForWrite().

#include "nodegraph/VData.h"

#include <QVector>

namespace Velm {

class VObjectListData : public VData
{
public:
    VObjectListData(const QVector<VDataRef>& items, VDataType* type);

    VData* clone() const override;
    QJsonValue toJson() const override;

    const QVector<VDataRef>& items() const { return m_items; }
    QVector<VDataRef>& mutableItems() { return m_items; }

protected:
    VObjectListData(const VObjectListData& other) = default;

private:
    QVector<VDataRef> m_items;
};

} // namespace Velm
