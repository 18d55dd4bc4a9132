#pragma once
// A connection read from a graph document, applied once every node is in
// the controller: source, destination, the parameter's position in the
// destination's dictionary and the input position (0 for a single value).
// Only a default-constructed record is null. A plain value.

namespace Velm {

struct VPendingConnection
{
    VPendingConnection() = default;
    VPendingConnection(int srcNodeId, int dstNodeId, int paramIndex, int index = 0)
        : srcNodeId(srcNodeId), dstNodeId(dstNodeId), paramIndex(paramIndex), index(index), isNull(false)
    {}

    int srcNodeId = -1;
    int dstNodeId = -1;
    int paramIndex = -1;
    int index = 0;
    bool isNull = true;
};

} // namespace Velm
