#pragma once
// A depth renderbuffer of one size, the depth buffer of a viewport's layer
// framebuffer. Owns its GL name; the function table is borrowed from the
// context that made it. Threads: GUI thread, that context (or a sharing one)
// current.
#include <QSize>
#include <qopengl.h>

class QOpenGLFunctions;

namespace Velm {

class VGLRenderbuffer
{
public:
    VGLRenderbuffer(QSize size, QOpenGLFunctions* functions);
    ~VGLRenderbuffer();

    void bind();
    void release();
    GLuint renderbufferId() const { return m_renderbufferId; }

private:
    VGLRenderbuffer(const VGLRenderbuffer&) = delete;
    VGLRenderbuffer& operator=(const VGLRenderbuffer&) = delete;

    GLuint m_renderbufferId = 0;
    QOpenGLFunctions* m_functions = nullptr;
};

} // namespace Velm
