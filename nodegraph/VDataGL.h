#pragma once
// Base of data objects whose storage is a resource of an OpenGL context, and
// hasCurrentGLContext() for the code that builds them. No data kind of the
// framework derives from it yet.

#include "nodegraph/VData.h"

namespace Velm {

class VDataGL : public VData
{
public:
    explicit VDataGL(VDataType* type);

protected:
    VDataGL(const VDataGL& other) = default;
};

// The calling thread has a current OpenGL context.
bool hasCurrentGLContext();

} // namespace Velm
