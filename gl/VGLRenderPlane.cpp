/*
 * Keeps two triangles in a vertex buffer and draws them with one program that samples the texture
 * unit the caller names. The constructor uploads the corners and builds the program once, so each
 * draw only connects the two and issues the call.
 */
#include "gl/VGLRenderPlane.h"

#include "gl/GLHelpers.h"
#include "gl/ViewportShaders.h"

#include <QOpenGLShaderProgram>

namespace Velm {

VGLRenderPlane::VGLRenderPlane() : m_vertexBuffer(QOpenGLBuffer::VertexBuffer)
{
    // Six corners of x, y, z at plus or minus 1; both triangles share the diagonal from (-1, -1)
    // to (1, 1).
    static const GLfloat vertices[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
    m_vertexBuffer.create();
    m_vertexBuffer.bind();
    m_vertexBuffer.allocate(vertices, int(sizeof(vertices)));
    m_vertexBuffer.release();
    detail::initViewportShaders();
    m_program = createShaderProgram(QStringLiteral(":/VGLRenderPlane.vert"), QStringLiteral(":/VGLRenderPlane.frag"));
}

VGLRenderPlane::~VGLRenderPlane()
{
    m_vertexBuffer.destroy();
    delete m_program;
}

bool VGLRenderPlane::draw(int textureUnit)
{
    if (!m_program || !m_vertexBuffer.isCreated())
        return false;
    glDisable(GL_DEPTH_TEST);
    m_program->bind();
    m_vertexBuffer.bind();
    const int location = m_program->attributeLocation("vertex");
    m_program->setAttributeBuffer(location, GL_FLOAT, 0, 3);
    m_program->enableAttributeArray(location);
    // The attribute recorded this buffer when its pointer was set, so the draw still reads from
    // it.
    m_vertexBuffer.release();
    m_program->setUniformValue("texture", textureUnit);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_program->disableAttributeArray(location);
    m_program->release();
    glEnable(GL_DEPTH_TEST);
    return true;
}

} // namespace Velm
