#pragma once
// 32-bit float RGBA texture: the position and normal targets of the shadow and cavity passes.
// Contract of VGLTextureBase.
#include "gl/VGLTextureBase.h"

namespace Velm {

class VGLTextureRGBA32 : public VGLTextureBase
{
public:
    VGLTextureRGBA32(QSize size, GLint filter, GLint wrapMode, bool* ok = nullptr);
};

} // namespace Velm
