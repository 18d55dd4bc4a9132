#pragma once
// Holds one OpenGL context and one surface for GL data objects that must make
// their context current outside a paint. Nothing in the framework uses it yet.
// Ownership: neither the context nor the surface is owned. Threads: the
// context's thread.

class QOpenGLContext;
class QSurface;

namespace Velm {

class VDataGLContext
{
public:
    VDataGLContext(QOpenGLContext* context, QSurface* surface);

    // False when either is missing or the context cannot be made current.
    bool makeCurrent() const;

    QOpenGLContext* context() const { return m_context; }
    QSurface* surface() const { return m_surface; }

private:
    QOpenGLContext* m_context;
    QSurface* m_surface;
};

} // namespace Velm
