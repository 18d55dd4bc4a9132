#pragma once
// Full-screen quad that draws one texture unchanged (alpha included): the
// viewport composites its layer textures with it.
//
// Ownership: owns its vertex buffer and program; made and destroyed with the
// viewport's context current. Failure: when the program failed to build
// (logged by the builder) isValid() is false and draw() draws nothing.
#include <QOpenGLBuffer>

class QOpenGLShaderProgram;

namespace Velm {

class VGLRenderPlane
{
public:
    VGLRenderPlane();
    ~VGLRenderPlane();

    bool isValid() const { return m_program != nullptr; }
    // Draws the texture bound to textureUnit over the viewport with the depth
    // test off (switched on again afterwards). False when nothing was drawn.
    bool draw(int textureUnit);

private:
    Q_DISABLE_COPY(VGLRenderPlane)
    QOpenGLBuffer m_vertexBuffer;
    QOpenGLShaderProgram* m_program = nullptr;
};

} // namespace Velm
