#pragma once
// The answer of a lookup of a node input by name or path: found (0), the
// source node failed (1), or neither connection nor value (2), with the value
// found. Only a default-constructed answer is null; equality compares the
// status and the data's identity. A plain value.

#include "nodegraph/VDataRef.h"

namespace Velm {

struct VInputValue
{
    enum Status
    {
        Found = 0,
        SourceFailed = 1,
        NoValue = 2
    };

    VInputValue() = default;
    VInputValue(int status, const VDataRef& data) : isNull(false), status(status), data(data) {}

    bool operator==(const VInputValue& other) const { return status == other.status && data == other.data; }
    bool operator!=(const VInputValue& other) const { return !(*this == other); }

    bool isNull = true;
    int status = NoValue;
    VDataRef data;
};

} // namespace Velm
