#pragma once
// The per-frame record every drawable receives from its viewport: camera
// matrices, viewport size, the viewport context's functions, background colour
// and framebuffer pool. A value; the pointers are borrowed for the frame.
#include <QColor>
#include <QMatrix4x4>
#include <QSize>

class QOpenGLFunctions;

namespace Velm {

class VGLFramebufferPool;

class VGLRenderContext
{
public:
    VGLRenderContext(const QMatrix4x4& viewMatrix, const QMatrix4x4& projectionMatrix, const QSize& viewportSize,
                     QOpenGLFunctions* functions, const QColor& backgroundColor, VGLFramebufferPool* framebufferPool)
        : m_viewMatrix(viewMatrix), m_projectionMatrix(projectionMatrix), m_viewportSize(viewportSize),
          m_functions(functions), m_backgroundColor(backgroundColor), m_framebufferPool(framebufferPool)
    {}

    const QMatrix4x4& viewMatrix() const { return m_viewMatrix; }
    const QMatrix4x4& projectionMatrix() const { return m_projectionMatrix; }
    QSize viewportSize() const { return m_viewportSize; }
    QOpenGLFunctions* functions() const { return m_functions; }
    QColor backgroundColor() const { return m_backgroundColor; }
    VGLFramebufferPool* framebufferPool() const { return m_framebufferPool; }

private:
    QMatrix4x4 m_viewMatrix;
    QMatrix4x4 m_projectionMatrix;
    QSize m_viewportSize;
    QOpenGLFunctions* m_functions = nullptr;
    QColor m_backgroundColor;
    VGLFramebufferPool* m_framebufferPool = nullptr;
};

} // namespace Velm
