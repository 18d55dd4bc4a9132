/*
 * Lends framebuffers to drawing passes and stores shared targets by key. m_framebuffers and m_free
 * run in parallel, one flag per framebuffer, and add() extends both together.
 * VGLBorrowedFramebuffer ties acquire() and release() to a scope, so borrowings nest and unwind in
 * reverse order.
 */
#include "gl/VGLFramebufferPool.h"

#include "gl/VGLFramebuffer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace Velm {

VGLFramebufferPool::VGLFramebufferPool(QOpenGLFunctions* functions) : m_functions(functions) {}

VGLPooledTargets::~VGLPooledTargets() = default;

VGLFramebufferPool::~VGLFramebufferPool()
{
    qDeleteAll(m_framebuffers);
    qDeleteAll(m_targets);
}

void VGLFramebufferPool::setTargets(const QString& key, VGLPooledTargets* targets)
{
    VGLPooledTargets* previous = m_targets.take(key);
    // Setting the same pointer again must not delete it; null just removes the key.
    if (previous != targets)
        delete previous;
    if (targets)
        m_targets.insert(key, targets);
}

// Takes the lowest free index, or grows the pool when there is none: with only index 0 present and
// lent, a nested borrow gets index 1.
VGLFramebuffer* VGLFramebufferPool::acquire()
{
    int index = firstFreeIndex();
    if (index < 0)
        index = add(new VGLFramebuffer(m_functions));
    m_free[index] = false;
    return m_framebuffers[index];
}

void VGLFramebufferPool::release(VGLFramebuffer* framebuffer)
{
    const int index = m_framebuffers.indexOf(framebuffer);
    if (index >= 0)
        m_free[index] = true;
}

int VGLFramebufferPool::add(VGLFramebuffer* framebuffer)
{
    m_framebuffers.append(framebuffer);
    m_free.append(true);
    return m_framebuffers.size() - 1;
}

int VGLFramebufferPool::freeCount() const
{
    return int(m_free.count(true));
}

int VGLFramebufferPool::firstFreeIndex() const
{
    return m_free.indexOf(true);
}

VGLBorrowedFramebuffer::VGLBorrowedFramebuffer(VGLFramebufferPool* pool) : m_pool(pool)
{
    // Has to be read before bind() replaces it.
    m_previous = VGLFramebuffer::currentBinding();
    m_framebuffer = m_pool->acquire();
    m_framebuffer->bind();
}

VGLBorrowedFramebuffer::~VGLBorrowedFramebuffer()
{
    // Acts on the current binding, so the borrowed framebuffer must still be bound here. The
    // pool's release() only sets a flag and would hand on old attachments.
    m_framebuffer->detachAll();
    m_framebuffer->release();
    if (m_previous != 0) {
        m_pool->functions()->glBindFramebuffer(GL_FRAMEBUFFER, m_previous);
    } else if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        m_pool->functions()->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
    }
    m_pool->release(m_framebuffer);
}

} // namespace Velm
