#pragma once
// Framebuffer objects that passes borrow for one frame (shadow, cavity). The
// pool only grows, so a viewport holds as many framebuffers as its deepest
// simultaneous borrowing; two acquisitions without a release in between give
// two different framebuffers.
//
// The pool also keeps full-screen render targets that the passes of one
// viewport share (each pass uses them only while it draws), so their memory
// grows with the viewports, not with the objects drawn in them.
//
// Ownership: owns every framebuffer it made or was given and every shared
// target; the viewport owns the pool. Threads: GUI thread, inside the owning
// context (framebuffer objects are per context).
#include <QHash>
#include <QString>
#include <QVector>

class QOpenGLFunctions;

namespace Velm {

class VGLFramebuffer;

// A set of render targets kept by a pool for the passes of its viewport.
class VGLPooledTargets
{
public:
    virtual ~VGLPooledTargets();
};

class VGLFramebufferPool
{
public:
    explicit VGLFramebufferPool(QOpenGLFunctions* functions);
    ~VGLFramebufferPool();

    VGLFramebuffer* acquire();
    // A framebuffer the pool does not hold changes nothing.
    void release(VGLFramebuffer* framebuffer);
    int add(VGLFramebuffer* framebuffer);

    int count() const { return m_framebuffers.size(); }
    int freeCount() const;
    int firstFreeIndex() const;
    bool isFree(int index) const { return m_free.at(index); }
    VGLFramebuffer* framebuffer(int index) const { return m_framebuffers.at(index); }
    void setFree(int index, bool flag) { m_free[index] = flag; }
    QOpenGLFunctions* functions() const { return m_functions; }

    // Shared targets under a key (null when none); setting replaces and deletes
    // the previous ones. A context of the shared family must be current.
    VGLPooledTargets* targets(const QString& key) const { return m_targets.value(key); }
    void setTargets(const QString& key, VGLPooledTargets* targets);

private:
    VGLFramebufferPool(const VGLFramebufferPool&) = delete;
    VGLFramebufferPool& operator=(const VGLFramebufferPool&) = delete;

    QVector<VGLFramebuffer*> m_framebuffers;
    QVector<bool> m_free;
    QOpenGLFunctions* m_functions = nullptr;
    QHash<QString, VGLPooledTargets*> m_targets;
};

// Borrows a framebuffer from a pool for one pass and binds it; the destructor
// detaches everything, gives it back and binds the framebuffer that was bound
// before (the context's default one when that was 0).
class VGLBorrowedFramebuffer
{
public:
    explicit VGLBorrowedFramebuffer(VGLFramebufferPool* pool);
    ~VGLBorrowedFramebuffer();

    VGLFramebuffer* framebuffer() const { return m_framebuffer; }
    VGLFramebuffer* operator->() const { return m_framebuffer; }

private:
    VGLBorrowedFramebuffer(const VGLBorrowedFramebuffer&) = delete;
    VGLBorrowedFramebuffer& operator=(const VGLBorrowedFramebuffer&) = delete;

    VGLFramebufferPool* m_pool = nullptr;
    VGLFramebuffer* m_framebuffer = nullptr;
    unsigned m_previous = 0;
};

} // namespace Velm
