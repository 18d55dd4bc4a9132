#pragma once
// What a material receives for one pass: model-view and projection matrices,
// the viewport size and the viewport's framebuffer pool. A value; the pool is
// borrowed for the frame.
#include <QMatrix4x4>
#include <QSize>

namespace Velm {

class VGLFramebufferPool;

class VGLMaterialContext
{
public:
    VGLMaterialContext(const QMatrix4x4& modelViewMatrix, const QMatrix4x4& projectionMatrix, const QSize& viewportSize,
                       VGLFramebufferPool* framebufferPool)
        : m_modelViewMatrix(modelViewMatrix), m_projectionMatrix(projectionMatrix), m_viewportSize(viewportSize),
          m_framebufferPool(framebufferPool)
    {}

    const QMatrix4x4& modelViewMatrix() const { return m_modelViewMatrix; }
    const QMatrix4x4& projectionMatrix() const { return m_projectionMatrix; }
    QSize viewportSize() const { return m_viewportSize; }
    VGLFramebufferPool* framebufferPool() const { return m_framebufferPool; }

private:
    QMatrix4x4 m_modelViewMatrix;
    QMatrix4x4 m_projectionMatrix;
    QSize m_viewportSize;
    VGLFramebufferPool* m_framebufferPool = nullptr;
};

} // namespace Velm
