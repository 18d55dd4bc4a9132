#pragma once
// Framebuffer objects that passes borrow for one frame (shadow, cavity). The
// pool only grows, so a viewport holds as many framebuffers as its deepest
// simultaneous borrowing; two acquisitions without a release in between give
// two different framebuffers.
//
// Ownership: owns every framebuffer it made or was given; the viewport owns
// the pool. Threads: GUI thread, inside the owning context (framebuffer
// objects are per context).
#include <QVector>

class QOpenGLFunctions;

namespace Velm {

class VGLFramebuffer;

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

private:
    VGLFramebufferPool(const VGLFramebufferPool&) = delete;
    VGLFramebufferPool& operator=(const VGLFramebufferPool&) = delete;

    QVector<VGLFramebuffer*> m_framebuffers;
    QVector<bool> m_free;
    QOpenGLFunctions* m_functions = nullptr;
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
