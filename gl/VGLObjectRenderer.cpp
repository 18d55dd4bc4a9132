/*
 * Draws one data source once for each visible pass that has a material, in the order the passes
 * were added. The model-view matrix is combined once per draw and shared by the passes. Each pass
 * sets polygon offset and culling before its material draws and switches both off afterwards, so
 * no pass inherits state from the one before it.
 */
#include "gl/VGLObjectRenderer.h"

#include "gl/VGLMaterial.h"
#include "gl/VGLMaterialContext.h"
#include "gl/VGLRenderContext.h"

namespace Velm {

namespace {

void applyPolygonOffset(bool on)
{
    if (on) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Positive factor and units move filled polygons away from the viewer, so lines drawn
        // later on the same surface win the usual depth test.
        glPolygonOffset(2.0f, 2.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, 0.0f);
    }
}

void applyCullFace(GLenum face)
{
    if (face != 0) {
        glEnable(GL_CULL_FACE);
        glCullFace(face);
    } else {
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
}

} // namespace

VGLObjectRenderer::VGLObjectRenderer(VGLData* data, VGLMaterial* material, GLenum cullFace, bool polygonOffset)
    : m_data(data)
{
    addPass(material, cullFace, polygonOffset);
}

VGLObjectRenderer::~VGLObjectRenderer()
{
    qDeleteAll(m_passes);
}

int VGLObjectRenderer::addPass(VGLMaterial* material, GLenum cullFace, bool polygonOffset)
{
    auto* pass = new Pass;
    pass->material = material;
    pass->cullFace = cullFace;
    pass->polygonOffset = polygonOffset;
    m_passes.append(pass);
    // The new pass has this value minus one as its index: the constructor's pass is 0, and the
    // next call returns 2 for index 1.
    return m_passes.size();
}

void VGLObjectRenderer::setPassVisible(int index, bool visible)
{
    if (index >= 0 && index < m_passes.size())
        m_passes[index]->visible = visible;
}

bool VGLObjectRenderer::passVisible(int index) const
{
    return index >= 0 && index < m_passes.size() && m_passes[index]->visible;
}

void VGLObjectRenderer::draw(const VGLRenderContext& context)
{
    const QMatrix4x4 modelView = context.viewMatrix() * m_modelMatrix;
    const VGLMaterialContext materialContext(modelView, context.projectionMatrix(), context.viewportSize(),
                                             context.framebufferPool());
    for (Pass* pass : qAsConst(m_passes)) {
        if (!pass->visible || !pass->material)
            continue;
        applyPolygonOffset(pass->polygonOffset);
        applyCullFace(pass->cullFace);
        pass->material->draw(materialContext, m_data);
        applyCullFace(0);
        applyPolygonOffset(false);
    }
}

} // namespace Velm
