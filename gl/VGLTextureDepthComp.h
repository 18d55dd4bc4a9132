#pragma once
// Depth texture: the depth targets of the shadow and cavity passes.
// Contract of VGLTextureBase.
#include "gl/VGLTextureBase.h"

namespace Velm {

class VGLTextureDepthComp : public VGLTextureBase
{
public:
    VGLTextureDepthComp(QSize size, GLint filter, GLint wrapMode, bool* ok = nullptr);
};

} // namespace Velm
