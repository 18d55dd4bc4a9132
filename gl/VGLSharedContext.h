#pragma once
// The one offscreen OpenGL context of the process, shared with every viewport's
// context through Qt's global share context. Objects that create or delete GL
// resources outside a paint call make it current first, so that every texture,
// buffer and program lands in the one family of sharing contexts.
//
// Ownership: the instance is created on first use and lives until the
// application object is destroyed; GL objects must be gone by then. Threads: GUI thread only. Failure: when no context
// can be made (no display, no driver) isValid() is false, one warning is logged and makeCurrent() reports false;
// callers then create no GL objects.
#include <QtGlobal>

class QOpenGLContext;
class QOffscreenSurface;

namespace Velm {

class VGLSharedContext
{
public:
    // Requires a QGuiApplication; the application sets Qt::AA_ShareOpenGLContexts
    // before creating it so that the global share context exists.
    static VGLSharedContext* instance();

    // Afterwards a context of the shared family is current on this thread: the
    // current one when it already shares with this context, otherwise this one.
    bool makeCurrent();

    bool isValid() const { return m_valid; }
    QOpenGLContext* context() const { return m_context; }
    QOffscreenSurface* surface() const { return m_surface; }

    ~VGLSharedContext();

private:
    VGLSharedContext();
    Q_DISABLE_COPY(VGLSharedContext)

    QOpenGLContext* m_context = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    bool m_valid = false;
};

} // namespace Velm
