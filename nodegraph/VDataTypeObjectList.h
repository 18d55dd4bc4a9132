#pragma once
// The data type of object lists (id 21, "ObjectList", opaque black) and its
// JSON reader, with the helpers that make and recognise object-list handles.
//
// Ownership: the single instance is created on first use and never destroyed.
// Failure: the reader answers a null handle for any malformed list (and logs
// "Unknown data type ID" for an id missing from the table); lists nested
// deeper than maxObjectListDepth are refused rather than read recursively.

#include "nodegraph/VDataType.h"

#include <QVector>

namespace Velm {

class VDataTypeObjectList : public VDataType
{
public:
    static constexpr int typeNumber = 21;
    // Nesting of lists inside lists that the reader accepts.
    static constexpr int maxObjectListDepth = 64;

    static VDataTypeObjectList* instance();

    VDataRef createFromJson(const QJsonValue& json, const VDataTypeTable& types) const override;

private:
    VDataTypeObjectList();
};

// A handle adopting a new object list over the items.
VDataRef makeObjectList(const QVector<VDataRef>& items);
// The handle holds an object list (type id 21); false for a null handle.
bool isObjectList(const VDataRef& data);

} // namespace Velm
