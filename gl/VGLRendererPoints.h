#pragma once
// VGLRendererBasic fixed to GL points of a chosen size in pixels (2 by
// default), set at every draw so that other objects' point sizes do not leak
// in. Contract of VGLRendererBasic.
#include "gl/VGLRendererBasic.h"

namespace Velm {

class VGLRendererPoints : public VGLRendererBasic
{
public:
    VGLRendererPoints(VGLTexBuffer* positions, VGLBufferFloat* indices);

    void setPointSize(float size) { m_pointSize = size; }
    float pointSize() const { return m_pointSize; }

    void draw(const VGLRenderContext& context) override;

private:
    float m_pointSize = 2.0f;
};

} // namespace Velm
