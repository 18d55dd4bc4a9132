/*
 * Holds one input as a stored value, as the id of a source node, or both, and converts them to and
 * from JSON. Connecting does not erase the value, and toJson writes each part that is present.
 * fromJson reads the link before the value, so a failure in the value leaves the new link set.
 */
#include "nodegraph/VParamDef.h"

#include "nodegraph/JsonForms.h"

#include <QJsonObject>

namespace Velm {

VParamDef::VParamDef(VDataType* dataType) : m_dataType(dataType)
{
    appendKind(KindDef);
}

VParamDef::VParamDef(const VDataRef& value) : m_value(value), m_dataType(value.type()), m_hasValue(true)
{
    appendKind(KindDef);
}

void VParamDef::setValue(const VDataRef& value)
{
    m_hasValue = true;
    m_value = value;
}

QString VParamDef::dataTypeName() const
{
    return VDataType::nameOf(m_dataType);
}

QColor VParamDef::dataTypeColor() const
{
    return VDataType::colorOf(m_dataType);
}

int VParamDef::dataTypeId() const
{
    return VDataType::idOf(m_dataType);
}

QJsonValue VParamDef::toJson() const
{
    QJsonObject object;
    if (isConnected())
        object.insert(QStringLiteral("connectedNodeId"), m_connectedNodeId);
    object.insert(QStringLiteral("dataType"), dataTypeName());
    if (m_hasValue)
        object.insert(QStringLiteral("value"), m_value.toJson());
    return object;
}

bool VParamDef::fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error)
{
    if (!json.isObject()) {
        *error = QStringLiteral("Not an object");
        return false;
    }
    const QJsonObject object = json.toObject();
    // Reset first, so a missing key means not connected, whatever the parameter held before.
    m_connectedNodeId = -1;

    const QString connectedKey = QStringLiteral("connectedNodeId");
    if (object.contains(connectedKey)) {
        if (!checkJsonMember(object, connectedKey, QJsonValue::Double, error))
            return false;
        // A fraction or a huge number must not turn into a link to node 0.
        int nodeId = -1;
        if (!jsonToInt(object.value(connectedKey), &nodeId)) {
            *error = QStringLiteral("\"connectedNodeId\" is not an integer");
            return false;
        }
        // Only the number is stored; nothing here adds the matching connection to the source's
        // VNodeOutput.
        m_connectedNodeId = nodeId;
    }

    const QString valueKey = QStringLiteral("value");
    if (!object.contains(valueKey)) {
        // m_value keeps its former content, so ask hasValue() before relying on value().
        m_hasValue = false;
        return true;
    }
    m_hasValue = true;
    const QJsonValue valueJson = object.value(valueKey);
    if (valueJson.isNull()) {
        *error = QStringLiteral("null value");
        return false;
    }
    // The declared type does the reading. Without one, every value ends as "invalid value".
    VDataRef value = m_dataType ? m_dataType->createFromJson(valueJson, types) : VDataRef();
    if (value.isNull()) {
        *error = QStringLiteral("invalid value");
        return false;
    }
    m_value = value;
    return true;
}

} // namespace Velm
