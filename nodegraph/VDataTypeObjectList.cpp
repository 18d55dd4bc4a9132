/*
 * Reads object lists from JSON, where each element is null or an object with a "dataType" id and a
 * "value". The id picks a reader from the type table, and that reader may come back here for a
 * nested list, so the depth is counted per thread. One bad element rejects the whole list.
 */
#include "nodegraph/VDataTypeObjectList.h"

#include "nodegraph/VObjectListData.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

namespace Velm {

namespace {

// Depth of object lists being read on this thread: item readers of other
// kinds may come back here, so the guard cannot travel as an argument.
thread_local int readDepth = 0;

// Lowers the depth again on every way out of the reader, including the early returns for malformed
// elements.
struct DepthGuard
{
    DepthGuard() { ++readDepth; }
    ~DepthGuard() { --readDepth; }
};

} // namespace

VDataTypeObjectList::VDataTypeObjectList() : VDataType(typeNumber, QStringLiteral("ObjectList"), QColor(0, 0, 0, 255))
{}

VDataTypeObjectList* VDataTypeObjectList::instance()
{
    static VDataTypeObjectList* type = new VDataTypeObjectList;
    return type;
}

VDataRef VDataTypeObjectList::createFromJson(const QJsonValue& json, const VDataTypeTable& types) const
{
    if (!json.isArray())
        return VDataRef();
    // The outermost list sees depth 0 and the 64th nested one sees 63; a 65th sees 64 and is
    // refused. The test precedes the guard, so a refused call leaves the count alone.
    if (readDepth >= maxObjectListDepth)
        return VDataRef();
    DepthGuard guard;

    const QJsonArray array = json.toArray();
    QVector<VDataRef> items(array.size());
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // The slot keeps its initial null handle, so later items stay at their positions.
        if (element.isNull())
            continue;
        if (!element.isObject())
            return VDataRef();
        const QJsonObject object = element.toObject();
        const QJsonValue typeValue = object.value(QStringLiteral("dataType"));
        if (!typeValue.isDouble())
            return VDataRef();
        const int id = typeValue.toInt(-1);
        VDataType* type = types.value(id, nullptr);
        if (!type) {
            qDebug() << "Unknown data type ID" << id;
            return VDataRef();
        }
        if (!object.contains(QStringLiteral("value")))
            return VDataRef();
        items[i] = type->createFromJson(object.value(QStringLiteral("value")), types);
        // A null from an item's reader counts as failure; only a JSON null may produce a null
        // item.
        if (items[i].isNull())
            return VDataRef();
    }
    return VDataRef(new VObjectListData(items, const_cast<VDataTypeObjectList*>(this)));
}

VDataRef makeObjectList(const QVector<VDataRef>& items)
{
    return VDataRef(new VObjectListData(items, VDataTypeObjectList::instance()));
}

bool isObjectList(const VDataRef& data)
{
    return data.typeId() == VDataTypeObjectList::typeNumber;
}

} // namespace Velm
