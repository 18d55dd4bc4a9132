#pragma once
// Operations of object lists over a caller's handle. Writers clone a list
// that another handle shares before changing it. A handle that holds no
// object list reads as an empty list and ignores writes.
//
//     Velm::VDataRef list = Velm::makeObjectList({});
//     Velm::VFnObjectList(&list).append(item);   // list now holds item

#include "nodegraph/VFunctionSet.h"

#include "nodegraph/VDataRef.h"

#include <QVector>

namespace Velm {

class VObjectListData;

class VFnObjectList : public VFunctionSet
{
public:
    explicit VFnObjectList(VDataRef* data);

    int count() const;
    bool isEmpty() const { return count() == 0; }
    VDataRef at(int index) const;
    QVector<VDataRef> items() const;
    static QVector<VDataRef> items(const VDataRef& data);
    VObjectListData* data() const;
    VObjectListData* dataForWrite();

    // The other handle holds a list of the same item objects in the same order.
    bool equals(const VDataRef& other) const;

    void clear();
    void append(const VDataRef& item);
    void set(int index, const VDataRef& item);
    void removeAt(int index);
};

} // namespace Velm
