/*
 * Draws the edges of a data source as lines in one colour. The constructor builds the program for
 * the path in use, and draw feeds it either gathered end positions or edge indices with the
 * positions in a texture buffer. Unlike the surface material it has one fixed program and sends
 * its colour on every draw, so a colour change never recompiles.
 */
#include "gl/VGLMaterialWireframe.h"

#include "gl/GLHelpers.h"
#include "gl/ShaderVariants.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLData.h"
#include "gl/VGLMaterialContext.h"
#include "gl/VGLTexBufferVector3D.h"

#include <QOpenGLShaderProgram>

namespace Velm {

VGLMaterialWireframe::VGLMaterialWireframe()
{
    const QString vertex = QStringLiteral(":/VGLMaterialWireframe/Shader.vert");
    const QString fragment = QStringLiteral(":/VGLMaterialWireframe/Shader.frag");
    // The path is chosen once for the program here and asked for again in draw; both answers must
    // agree, as the attribute names differ.
    if (usesVertexArrays())
        m_program = pinDrawingAttribute(
            createVersionedShaderVariant(vertex, fragment, {QStringLiteral("isVertexArrays")}), "edgeVertexPosition");
    else
        m_program = pinDrawingAttribute(createShaderProgram(vertex, fragment), "edgeVertexInd");
}

VGLMaterialWireframe::~VGLMaterialWireframe()
{
    delete m_program;
}

void VGLMaterialWireframe::draw(const VGLMaterialContext& context, VGLData* data)
{
    if (!m_program || !data || !data->positions() || !data->edgeVertexIndices())
        return;
    if (!m_program->bind())
        return;
    m_program->setUniformValue("modelViewMatrix", context.modelViewMatrix());
    m_program->setUniformValue("projectionMatrix", context.projectionMatrix());
    m_program->setUniformValue("color", colorToVector4D(m_color));
    // Line width is context state, so it is set on each draw instead of relying on what an earlier
    // one left.
    glLineWidth(1.0f);
    if (usesVertexArrays()) {
        // Two consecutive entries make one line: edge indices 0, 1, 1, 2 give four positions and
        // two lines.
        const QByteArray& ends = m_edgePositions.gather(*data->positions(), *data->edgeVertexIndices());
        const int location = enableHostAttribute(m_program, "edgeVertexPosition", ends, 3, GL_FLOAT, false);
        // A negative location means there is no position stream, so the draw is skipped while the
        // clean-up still runs.
        if (location >= 0)
            drawHostStream(GL_LINES, data->edgeVertexIndices()->count(), data->selectedEdges());
        disableAttribute(location);
        m_program->release();
        return;
    }
    const int edgeAttribute = enableIndexAttribute(m_program, "edgeVertexInd", data->edgeVertexIndices());
    bindTexBuffer(m_program, 0, data->positions(), "vertex", "vertexSize");
    if (edgeAttribute >= 0)
        drawStream(GL_LINES, data->edgeVertexIndices(), data->selectedEdges());
    // Positions on unit 0 are the only texture bound here, hence a count of 1.
    releaseTextureUnits(1);
    disableAttribute(edgeAttribute);
    m_program->release();
}

} // namespace Velm
