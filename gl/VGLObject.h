#pragma once
// Base of everything a viewport draws: a visibility flag and a draw with the
// frame's render context. Whoever draws an object skips it when invisible.
// Threads: GUI thread, inside a paint call (or with the shared context current).
namespace Velm {

class VGLRenderContext;

class VGLObject
{
public:
    VGLObject() = default;
    virtual ~VGLObject();

    virtual void draw(const VGLRenderContext& context) = 0;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

private:
    bool m_visible = true;
};

} // namespace Velm
