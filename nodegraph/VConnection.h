#pragma once
// One connection from a node's output: the receiving node, its parameter and
// the position among a tuple parameter's inputs (0 for a single value).
// Default (-1, empty, -1). A plain value.

#include <QString>

namespace Velm {

struct VConnection
{
    VConnection() = default;
    VConnection(int nodeId, const QString& paramName, int index) : nodeId(nodeId), paramName(paramName), index(index) {}

    bool operator==(const VConnection& other) const
    {
        return nodeId == other.nodeId && paramName == other.paramName && index == other.index;
    }
    bool operator!=(const VConnection& other) const { return !(*this == other); }

    int nodeId = -1;
    QString paramName;
    int index = -1;
};

} // namespace Velm
