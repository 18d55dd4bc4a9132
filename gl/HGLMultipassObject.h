#pragma once
// A drawable that takes part in several passes and says which. Contract of
// VGLObject.
#include "gl/VGLObject.h"

namespace Velm {

class HGLMultipassObject : public VGLObject
{
public:
    virtual bool hasPass(int pass) const;
};

} // namespace Velm
