/*
 * Draws indexed positions in one colour along one of two paths, chosen at each draw by what the
 * current context supports. With vertex pulling, the index buffer feeds the shader as an attribute
 * and the positions stay in a texture on unit 0. Otherwise the positions are gathered into a host
 * array and sent as plain vertices, using a second program built on first need. Both paths share
 * the matrices, colour and primitive mode.
 */
#include "gl/VGLRendererBasic.h"

#include "gl/GLHelpers.h"
#include "gl/OverlayDrawing.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLTexBuffer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace Velm {

VGLRendererBasic::VGLRendererBasic(VGLTexBuffer* positions, VGLBufferFloat* indices, GLenum mode)
    : m_positionBuffer(positions), m_indexBuffer(indices), m_mode(mode)
{
    m_program = createOverlayProgram(QStringLiteral(":/VGLRendererBasic/Shader.vert"),
                                     QStringLiteral(":/VGLRendererBasic/Shader.frag"), "index");
}

VGLRendererBasic::~VGLRendererBasic()
{
    delete m_program;
    delete m_arraysProgram;
}

// Only swaps the pointers: the previous buffers are not deleted, so their owner must still free
// them.
void VGLRendererBasic::setBuffers(VGLTexBuffer* positions, VGLBufferFloat* indices)
{
    m_positionBuffer = positions;
    m_indexBuffer = indices;
}

void VGLRendererBasic::draw(const VGLRenderContext& context)
{
    if (!m_positionBuffer || !m_indexBuffer || m_indexBuffer->count() == 0)
        return;
    if (!VGLFeatures::current().vertexPulling()) {
        drawFromHost(context);
        return;
    }
    QOpenGLFunctions* f = drawingFunctions(context);
    if (!m_program || !f || !m_program->bind())
        return;
    // The model matrix is applied to a position first, then the view matrix.
    m_program->setUniformValue("modelViewMatrix", context.viewMatrix() * m_modelMatrix);
    m_program->setUniformValue("projectionMatrix", context.projectionMatrix());
    m_program->setUniformValue("color", colorToVector4D(m_color));
    const int location = m_program->attributeLocation("index");
    if (location >= 0 && m_indexBuffer->bind()) {
        m_program->setAttributeBuffer(location, GL_FLOAT, 0, 1, 0);
        m_program->enableAttributeArray(location);
        m_indexBuffer->release();
    }
    f->glActiveTexture(GL_TEXTURE0);
    m_positionBuffer->bind();
    m_program->setUniformValue("point", 0);
    // Carries the side length of the square position texture, which turns a linear index into a
    // texel, and not a size in pixels.
    m_program->setUniformValue("pointSize", m_positionBuffer->sideF());
    if (location >= 0)
        glDrawArrays(m_mode, 0, m_indexBuffer->count());
    glBindTexture(GL_TEXTURE_2D, 0);
    if (location >= 0)
        m_program->disableAttributeArray(location);
    m_program->release();
}

void VGLRendererBasic::drawFromHost(const VGLRenderContext& context)
{
    // Set before the build, so a failed build is not repeated at each frame.
    if (!m_arraysProgramTried) {
        m_arraysProgramTried = true;
        m_arraysProgram = createOverlayProgram(QStringLiteral(":/VGLRendererBasic/ShaderArrays.vert"),
                                               QStringLiteral(":/VGLRendererBasic/Shader.frag"), "vertex");
    }
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!m_arraysProgram || !current || !m_arraysProgram->bind())
        return;
    // The array must stay alive and unchanged until glDrawArrays, which is when GL reads client
    // memory.
    const QByteArray& positions = m_gather.gather(*m_positionBuffer, *m_indexBuffer);
    m_arraysProgram->setUniformValue("modelViewMatrix", context.viewMatrix() * m_modelMatrix);
    m_arraysProgram->setUniformValue("projectionMatrix", context.projectionMatrix());
    m_arraysProgram->setUniformValue("color", colorToVector4D(m_color));
    const int location = m_arraysProgram->attributeLocation("vertex");
    // Three floats make one vertex, so 36 bytes give 3 vertices.
    const int count = positions.size() / int(3 * sizeof(float));
    if (location >= 0 && count > 0) {
        // With a buffer still bound, GL would take the host pointer below as an offset into that
        // buffer.
        current->functions()->glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_arraysProgram->setAttributeArray(location, GL_FLOAT, positions.constData(), 3);
        m_arraysProgram->enableAttributeArray(location);
        glDrawArrays(m_mode, 0, count);
        m_arraysProgram->disableAttributeArray(location);
    }
    m_arraysProgram->release();
}

} // namespace Velm
