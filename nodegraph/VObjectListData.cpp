/*
 * Copies and serialises a list of shared data handles, going through the items in order.
 */
#include "nodegraph/VObjectListData.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Velm {

VObjectListData::VObjectListData(const QVector<VDataRef>& items, VDataType* type) : VData(type), m_items(items) {}

VData* VObjectListData::clone() const
{
    return new VObjectListData(*this);
}

QJsonValue VObjectListData::toJson() const
{
    QJsonArray array;
    for (const VDataRef& item : m_items) {
        // A null item has no type id to write; the JSON null holds its place so that later items
        // keep their index.
        if (item.isNull()) {
            array.append(QJsonValue());
            continue;
        }
        QJsonObject element;
        element.insert(QStringLiteral("dataType"), item.typeId());
        element.insert(QStringLiteral("value"), item.toJson());
        array.append(element);
    }
    return array;
}

} // namespace Velm
