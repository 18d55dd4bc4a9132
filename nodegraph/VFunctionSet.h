#pragma once
// Base of the typed views over a caller's data handle: a function set works
// on the caller's handle itself, so a copy-on-write detach replaces the
// object in that handle. Lives no longer than the handle; owns nothing.

namespace Velm {

class VDataRef;

class VFunctionSet
{
public:
    explicit VFunctionSet(VDataRef* data) : m_data(data) {}
    virtual ~VFunctionSet();

protected:
    VDataRef* m_data;
};

} // namespace Velm
