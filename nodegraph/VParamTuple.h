#pragma once
// A multi-input parameter: one connection per source node, in input order,
// all of one declared data type. The graph controller maintains the list.
// JSON: {"connectedNodeIds": [ids] (only when connected), "dataType": the
// declared type's name}; a JSON null reads as no connections. Failure texts:
// "Not an object", "invalid connectedNodeIds" and the member-check texts.
// Ownership: the declared type is not owned.

#include "nodegraph/VParamBase.h"

namespace Velm {

class VParamTuple : public VParamBase
{
public:
    explicit VParamTuple(VDataType* dataType);

    QJsonValue toJson() const override;
    bool fromJson(const QJsonValue& json, const VDataTypeTable& types, QString* error) override;

    int count() const { return m_connectedNodeIds.size(); }
    int connectedNodeId(int index) const { return m_connectedNodeIds.at(index); }
    const QVector<int>& connectedNodeIds() const { return m_connectedNodeIds; }
    VDataType* dataType() const { return m_dataType; }
    void append(int nodeId) { m_connectedNodeIds.append(nodeId); }
    // Before position index (0..count).
    void insert(int index, int nodeId) { m_connectedNodeIds.insert(index, nodeId); }
    void removeAt(int index) { m_connectedNodeIds.remove(index); }
    void clear() { m_connectedNodeIds.clear(); }

private:
    VDataType* m_dataType;
    QVector<int> m_connectedNodeIds;
};

} // namespace Velm
