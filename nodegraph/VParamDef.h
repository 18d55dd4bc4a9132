#pragma once
// A single-value parameter: either its own value of a declared data type or a
// connection to the node whose result stands in for it (connectedNodeId, -1
// when not connected; maintained by the graph controller).
//
// JSON: {"connectedNodeId": id (only when connected), "dataType": the
// declared type's name (never read back), "value": the value's JSON (only
// when it has one)}. Failure texts of fromJson: "Not an object",
// "null value", "invalid value", "\"connectedNodeId\" is not an integer" and
// the member-check texts. Ownership: the declared type is not owned.

#include "nodegraph/VDataRef.h"
#include "nodegraph/VParamBase.h"

#include <QColor>

namespace Velm {

class VParamDef : public VParamBase
{
public:
    // No value, not connected.
    explicit VParamDef(VDataType* dataType);
    // That value, its type declared.
    explicit VParamDef(const VDataRef& value);

    QJsonValue toJson() const override;
    bool fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error) override;
    virtual void setValue(const VDataRef& value);

    VDataRef value() const { return m_value; }
    bool hasValue() const { return m_hasValue; }
    int connectedNodeId() const { return m_connectedNodeId; }
    void setConnectedNodeId(int nodeId) { m_connectedNodeId = nodeId; }
    void clearConnection() { m_connectedNodeId = -1; }
    bool isConnected() const { return m_connectedNodeId != -1; }

    VDataType* dataType() const { return m_dataType; }
    QString dataTypeName() const;
    QColor dataTypeColor() const;
    int dataTypeId() const;

private:
    VDataRef m_value;
    int m_connectedNodeId = -1;
    VDataType* m_dataType;
    bool m_hasValue = false;
};

} // namespace Velm
