#include "gl/VGLMaterialWireframe.h"

#include "gl/GLHelpers.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLData.h"
#include "gl/VGLMaterialContext.h"
#include "gl/VGLTexBufferVector3D.h"

#include <QOpenGLShaderProgram>

namespace Velm {

VGLMaterialWireframe::VGLMaterialWireframe()
{
    m_program = pinDrawingAttribute(
        createShaderProgram(QStringLiteral(":/VGLMaterialWireframe/Shader.vert"),
                            QStringLiteral(":/VGLMaterialWireframe/Shader.frag")),
        "edgeVertexInd");
}

VGLMaterialWireframe::~VGLMaterialWireframe()
{
    delete m_program;
}

void VGLMaterialWireframe::draw(const VGLMaterialContext& context, VGLData* data)
{
    if (!m_program || !data || !data->positions() || !data->edgeVertexIndices() || !canPullVertices())
        return;
    if (!m_program->bind())
        return;
    m_program->setUniformValue("modelViewMatrix", context.modelViewMatrix());
    m_program->setUniformValue("projectionMatrix", context.projectionMatrix());
    m_program->setUniformValue("color", colorToVector4D(m_color));
    const int edgeAttribute = enableIndexAttribute(m_program, "edgeVertexInd", data->edgeVertexIndices());
    bindTexBuffer(m_program, 0, data->positions(), "vertex", "vertexSize");
    glLineWidth(1.0f);
    if (edgeAttribute >= 0)
        drawStream(GL_LINES, data->edgeVertexIndices(), data->selectedEdges());
    releaseTextureUnits(1);
    disableAttribute(edgeAttribute);
    m_program->release();
}

} // namespace Velm
