#pragma once
// A node's output: the data type of its result, the last computed result and
// every connection from it into other nodes' parameters, in order of
// connecting. Owned by its node; the type is not owned.

#include "nodegraph/VConnection.h"
#include "nodegraph/VDataRef.h"

#include <QColor>
#include <QVector>

namespace Velm {

class VDataType;

class VNodeOutput
{
public:
    explicit VNodeOutput(VDataType* type) : m_type(type) {}

    VDataType* type() const { return m_type; }
    QString typeName() const;
    QColor typeColor() const;
    int typeId() const;

    int count() const { return m_connections.size(); }
    const VConnection& connection(int index) const { return m_connections.at(index); }
    const QVector<VConnection>& connections() const { return m_connections; }
    void append(const VConnection& connection) { m_connections.append(connection); }
    void setConnection(int index, const VConnection& connection) { m_connections[index] = connection; }
    // Removes the first equal connection; nothing when there is none.
    void removeOne(const VConnection& connection) { m_connections.removeOne(connection); }
    void removeAt(int index) { m_connections.remove(index); }

    VDataRef result() const { return m_result; }
    void setResult(const VDataRef& result) { m_result = result; }
    void clearResult() { m_result = VDataRef(); }

private:
    VDataType* m_type;
    QVector<VConnection> m_connections;
    VDataRef m_result;
};

} // namespace Velm
