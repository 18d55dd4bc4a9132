/*
 * Converts a multi-input parameter's list of source node ids to and from JSON. Writing also
 * records the data type's name, but reading ignores that member and keeps the type set at
 * construction. Reading collects the ids in a separate list and assigns it last, so a failed read
 * leaves the earlier connections as they were.
 */
#include "nodegraph/VParamTuple.h"

#include "nodegraph/JsonForms.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Velm {

VParamTuple::VParamTuple(VDataType* dataType) : m_dataType(dataType)
{
    appendKind(KindTuple);
}

QJsonValue VParamTuple::toJson() const
{
    QJsonObject object;
    if (!m_connectedNodeIds.isEmpty()) {
        QJsonArray ids;
        for (int id : m_connectedNodeIds)
            ids.append(id);
        object.insert(QStringLiteral("connectedNodeIds"), ids);
    }
    object.insert(QStringLiteral("dataType"), VDataType::nameOf(m_dataType));
    return object;
}

bool VParamTuple::fromJson(const QJsonValue& json, const VDataTypeTable&, QString* error)
{
    if (json.isNull()) {
        m_connectedNodeIds.clear();
        return true;
    }
    if (!json.isObject()) {
        *error = QStringLiteral("Not an object");
        return false;
    }
    const QJsonObject object = json.toObject();
    const QString key = QStringLiteral("connectedNodeIds");
    QVector<int> ids;
    // A missing member is valid: ids stays empty and replaces any earlier connections.
    if (object.contains(key)) {
        if (!checkJsonMember(object, key, QJsonValue::Array, error))
            return false;
        const QJsonArray array = object.value(key).toArray();
        ids.reserve(array.size());
        for (const QJsonValue& value : array) {
            int id = -1;
            // One bad entry rejects the whole array, so [4, -1] stores nothing, not even 4.
            if (!jsonToInt(value, &id) || id < 0) {
                *error = QStringLiteral("invalid connectedNodeIds");
                return false;
            }
            ids.append(id);
        }
    }
    m_connectedNodeIds = ids;
    return true;
}

} // namespace Velm
