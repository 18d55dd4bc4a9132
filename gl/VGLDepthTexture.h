#pragma once
// Plain record of one depth texture name, created and destroyed explicitly.
// Threads: GUI thread with a context of the shared family current. The owner
// calls destroy(); the record itself frees nothing.
#include <QSize>
#include <qopengl.h>

namespace Velm {

class VGLDepthTexture
{
public:
    // GL_DEPTH_COMPONENT float storage, both filters, clamped to the edge.
    void create(QSize size, GLint filter);
    void bind() const;
    void release() const;
    bool isBound() const;
    GLuint name() const { return m_name; }
    bool isCreated() const { return m_name != GLuint(-1); }
    void destroy();

private:
    GLuint m_name = GLuint(-1);
};

} // namespace Velm
