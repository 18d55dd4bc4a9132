/*
 * Draws a full-viewport quad whose colouring is left to the fragment shader. The constructor
 * uploads the quad and builds the program once. Each draw sends the current colour and gradient
 * settings as uniforms, so the setters need no GL context and take effect at the next draw.
 */
#include "gl/HGLBackground.h"

#include "gl/GLHelpers.h"
#include "gl/VGLRenderContext.h"
#include "gl/VGLSharedContext.h"
#include "gl/ViewportShaders.h"

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QVector2D>

namespace Velm {

namespace {
// Two triangles covering clip space from -1 to 1: six vertices of two floats.
const GLfloat kQuad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
}

HGLBackground::HGLBackground(VGLSharedContext* context) : m_context(context)
{
    // Buffer and program stay null here, which draw() and the destructor test for.
    if (!m_context || !m_context->makeCurrent())
        return;
    m_quadBuffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    m_quadBuffer->create();
    m_quadBuffer->bind();
    m_quadBuffer->allocate(kQuad, int(sizeof(kQuad)));
    m_quadBuffer->release();
    detail::initViewportShaders();
    m_program = createShaderProgram(QStringLiteral(":/HGLBackground/hglbackground.vert"),
                                    QStringLiteral(":/HGLBackground/hglbackground.frag"));
}

HGLBackground::~HGLBackground()
{
    if (!m_quadBuffer && !m_program)
        return;
    // GL objects can be freed only with a context of their share group current.
    if (m_context)
        m_context->makeCurrent();
    if (m_quadBuffer)
        m_quadBuffer->destroy();
    delete m_quadBuffer;
    delete m_program;
}

void HGLBackground::draw(const VGLRenderContext& context)
{
    if (!m_program || !m_quadBuffer)
        return;
    m_program->bind();
    const QSize size = context.viewportSize();
    m_program->setUniformValue("screenSize", QVector2D(float(size.width()), float(size.height())));
    // The colour's alpha is dropped.
    m_program->setUniformValue("color", colorToVector3D(m_color));
    m_program->setUniformValue("range", m_range);
    m_program->setUniformValue("center", m_center);
    m_program->setUniformValue("rate", m_rate);
    m_quadBuffer->bind();
    const int location = m_program->attributeLocation("vertex");
    m_program->setAttributeBuffer(location, GL_FLOAT, 0, 2);
    m_program->enableAttributeArray(location);
    // The attribute setup has already recorded this buffer, so the draw call still reads from it
    // after the release.
    m_quadBuffer->release();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_program->disableAttributeArray(location);
    m_program->release();
}

} // namespace Velm
