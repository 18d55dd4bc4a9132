/*
 * Draws separate line segments from a buffer of end points, coloured by one uniform or by a second
 * buffer. The colour source is compiled into the shader, so the program is rebuilt when vertex
 * colours are first set or are cleared, and draw supplies the matching uniform or attribute. Both
 * buffers must keep equal lengths, which is why the setters refuse lists of another size.
 */
#include "gl/VGLLines.h"

#include "gl/BufferConversions.h"
#include "gl/GLHelpers.h"
#include "gl/OverlayDrawing.h"
#include "gl/VGLBufferVector3D.h"
#include "gl/VGLBufferVector4D.h"
#include "gl/VGLRenderContext.h"

#include <QOpenGLShaderProgram>

namespace Velm {

VGLLines::VGLLines(const QVector<QVector3D>& endpoints) : m_endpoints(new VGLBufferVector3D(endpoints))
{
    buildProgram(false);
}

// Puts starts[k] at end point 2k and ends[k] at 2k + 1. The starts are cut to the shorter length
// first: 3 starts with 2 ends give 2 segments, 4 end points.
VGLLines::VGLLines(const QVector<QVector3D>& starts, const QVector<QVector3D>& ends)
    : VGLLines(interleaveVectors(starts.mid(0, qMin(starts.size(), ends.size())), ends))
{}

VGLLines::~VGLLines()
{
    delete m_program;
    delete m_endpoints;
    delete m_vertexColors;
}

int VGLLines::endpointCount() const
{
    return m_endpoints->count();
}

void VGLLines::buildProgram(bool useVertexColors)
{
    delete m_program;
    QString vertex = readOverlayText(QStringLiteral(":/VGLLines/VGLLines.vsh"));
    QString fragment = readOverlayText(QStringLiteral(":/VGLLines/VGLLines.fsh"));
    if (useVertexColors) {
        // Both stages get the define, so they are compiled for the same colour source.
        const QString define = QStringLiteral("#define useVertexColors\n\n");
        vertex.prepend(define);
        fragment.prepend(define);
    }
    m_program = createOverlayProgramFromSource(vertex, fragment, "v");
}

bool VGLLines::setEndpoints(const QVector<QVector3D>& endpoints)
{
    if (endpoints.size() != m_endpoints->count())
        return false;
    delete m_endpoints;
    m_endpoints = new VGLBufferVector3D(endpoints);
    return true;
}

bool VGLLines::setVertexColors(const QVector<QVector4D>& colors)
{
    if (colors.size() != m_endpoints->count())
        return false;
    // Only the first colours need another program; later calls refill the existing buffer.
    if (!m_vertexColors) {
        buildProgram(true);
        m_vertexColors = new VGLBufferVector4D(colors);
    } else {
        m_vertexColors->setData(colors);
    }
    return true;
}

bool VGLLines::setVertexColors(const QVector<QColor>& colors)
{
    QVector<QVector4D> values;
    values.reserve(colors.size());
    for (const QColor& color : colors)
        values.append(colorToVector4D(color));
    return setVertexColors(values);
}

void VGLLines::clearVertexColors()
{
    if (!m_vertexColors)
        return;
    buildProgram(false);
    delete m_vertexColors;
    m_vertexColors = nullptr;
}

void VGLLines::draw(const VGLRenderContext& context)
{
    if (!m_program || m_endpoints->count() < 2 || !m_program->bind())
        return;
    m_program->setUniformValue("modelViewMatrix", context.viewMatrix() * m_modelMatrix);
    m_program->setUniformValue("projectionMatrix", context.projectionMatrix());
    const int endsAt = m_program->attributeLocation("v");
    if (endsAt >= 0 && m_endpoints->bind()) {
        m_program->setAttributeBuffer(endsAt, GL_FLOAT, 0, 3, 0);
        m_program->enableAttributeArray(endsAt);
        // The attribute remembers the buffer that was bound when its pointer was set, so releasing
        // it before the draw is fine.
        m_endpoints->release();
    }
    int colorsAt = -1;
    if (m_vertexColors) {
        colorsAt = m_program->attributeLocation("c");
        if (colorsAt >= 0 && m_vertexColors->bind()) {
            m_program->setAttributeBuffer(colorsAt, GL_FLOAT, 0, 4, 0);
            m_program->enableAttributeArray(colorsAt);
            m_vertexColors->release();
        }
    } else {
        m_program->setUniformValue("color", colorToVector4D(m_color));
    }
    glLineWidth(m_lineWidth);
    if (endsAt >= 0)
        glDrawArrays(GL_LINES, 0, m_endpoints->count());
    disableAttributes(m_program, {endsAt, colorsAt});
    m_program->release();
}

} // namespace Velm
