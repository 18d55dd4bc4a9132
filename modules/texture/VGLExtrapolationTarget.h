#pragma once
// The render target of one block of the texture extrapolation: a framebuffer
// object with one RGBA8 colour texture of the block's size.
//
// Ownership: owns its framebuffer and texture, which belong to the context
// current at create(); destroy() must run with that context current. Threads:
// GUI thread. Failure: create() returns false (and leaves nothing behind)
// when the framebuffer is not complete or GL reports an error.

#include <QOpenGLFunctions>
#include <QSize>
#include <QString>

namespace Velm {

class VGLExtrapolationTarget
{
public:
    VGLExtrapolationTarget() = default;
    ~VGLExtrapolationTarget() = default; // destroy() is explicit: it needs the context
    VGLExtrapolationTarget(const VGLExtrapolationTarget&) = delete;
    VGLExtrapolationTarget& operator=(const VGLExtrapolationTarget&) = delete;

    bool create(const QSize& size, QString* error);
    void bind();
    void release();
    void destroy();

    bool isCreated() const { return m_created; }
    GLuint colourTexture() const { return m_colourTexture; }

private:
    GLuint defaultFramebuffer() const;

    GLuint m_framebuffer = 0;
    GLuint m_colourTexture = 0;
    QOpenGLFunctions m_functions;
    bool m_created = false;
};

} // namespace Velm
