#pragma once
// Draws the elements of a position texture buffer in one colour with any
// primitive mode: one GL vertex per entry of a float index stream, whose
// position the vertex shader reads from the texture by that index. Depth
// test and blending stay as the viewport has them, so the primitives are
// hidden by nearer geometry of their layer. Where the context cannot read
// float textures in vertex shaders, positions are gathered on the host.
//
// Ownership: owns its programs; borrows both buffers (VGLDots owns its own).
// Threads: GUI thread; construction, draw and destruction need a context of
// the shared family current. Failure: without a program (build failure,
// logged) or buffers the draw does nothing.
#include "gl/VGLHostGather.h"
#include "gl/VGLObject.h"

#include <QColor>
#include <QMatrix4x4>
#include <qopengl.h>

class QOpenGLShaderProgram;
class VGLTexBuffer;

namespace Velm {

class VGLBufferFloat;

class VGLRendererBasic : public VGLObject
{
public:
    VGLRendererBasic(VGLTexBuffer* positions, VGLBufferFloat* indices, GLenum mode);
    ~VGLRendererBasic() override;

    void setModelMatrix(const QMatrix4x4& matrix) { m_modelMatrix = matrix; }
    void setColor(const QColor& color) { m_color = color; }
    QColor color() const { return m_color; }

    void draw(const VGLRenderContext& context) override;

protected:
    VGLTexBuffer* positionBuffer() const { return m_positionBuffer; }
    VGLBufferFloat* indexBuffer() const { return m_indexBuffer; }
    void setBuffers(VGLTexBuffer* positions, VGLBufferFloat* indices);

private:
    VGLRendererBasic(const VGLRendererBasic&) = delete;
    VGLRendererBasic& operator=(const VGLRendererBasic&) = delete;

    void drawFromHost(const VGLRenderContext& context);

    VGLTexBuffer* m_positionBuffer = nullptr;
    VGLBufferFloat* m_indexBuffer = nullptr;
    QMatrix4x4 m_modelMatrix;
    QColor m_color = Qt::white;
    QOpenGLShaderProgram* m_program = nullptr;
    QOpenGLShaderProgram* m_arraysProgram = nullptr;
    bool m_arraysProgramTried = false;
    VGLHostGather m_gather;
    GLenum m_mode = GL_POINTS;
};

} // namespace Velm
