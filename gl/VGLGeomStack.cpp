/*
 * Draws one mesh in three passes that share a data object: front surface, back surface, wireframe.
 * The setters change the materials, the data or the renderer, and draw() leaves the work to the
 * renderer. The order in which the constructor adds the passes matters, as setWireframeVisible()
 * addresses its pass by number.
 */
#include "gl/VGLGeomStack.h"

#include "gl/VGLDataGeomStackTriangulated.h"
#include "gl/VGLMaterialSurface.h"
#include "gl/VGLMaterialWireframe.h"
#include "gl/VGLObjectRenderer.h"

namespace Velm {

VGLGeomStack::VGLGeomStack(const GeometryStack2::GeomStackTriangulated& mesh)
    : m_front(new VGLMaterialSurface), m_back(new VGLMaterialSurface), m_wireframe(new VGLMaterialWireframe),
      m_data(new VGLDataGeomStackTriangulated(mesh))
{
    m_front->setColor(QColor(61, 129, 255));
    m_back->setColor(QColor(85, 85, 85));
    m_wireframe->setColor(QColor(17, 26, 34));
    // The face named is the one culled, so GL_BACK leaves the front faces; 0 culls none.
    m_renderer = new VGLObjectRenderer(m_data, m_front, GL_BACK, true);
    m_renderer->addPass(m_back, GL_FRONT, true);
    m_renderer->addPass(m_wireframe, 0, false);
}

VGLGeomStack::~VGLGeomStack()
{
    // The renderer goes first because it was built on the materials and data deleted below.
    delete m_renderer;
    delete m_front;
    delete m_back;
    delete m_wireframe;
    delete m_data;
}

void VGLGeomStack::draw(const VGLRenderContext& context)
{
    m_renderer->draw(context);
}

void VGLGeomStack::setVertices(const QVector<QVector3D>& positions, const QVector<QVector3D>& normals)
{
    m_data->updateVertices(positions);
    m_data->updateNormals(normals);
}

// Clamps to 0..1, so 1.5 gives 1.0, and keeps the RGB part. The wireframe stays as it is.
void VGLGeomStack::setOpacity(float opacity)
{
    for (VGLMaterialSurface* surface : {m_front, m_back}) {
        QColor color = surface->color();
        color.setAlphaF(qBound(0.0, double(opacity), 1.0));
        surface->setColor(color);
    }
}

void VGLGeomStack::setEnabled(bool enabled)
{
    m_front->setGhostEffectEnabled(!enabled);
    m_back->setGhostEffectEnabled(!enabled);
}

void VGLGeomStack::setModelMatrix(const QMatrix4x4& matrix)
{
    VGLGeomAbstract::setModelMatrix(matrix);
    m_renderer->setModelMatrix(matrix);
}

void VGLGeomStack::setTexture(VGLTexture* texture)
{
    m_front->setTexture(texture);
}

void VGLGeomStack::setLightingEnabled(bool enabled)
{
    m_front->setLightingEnabled(enabled);
}

// Replaces the alpha too, so an opacity set earlier is lost unless the new colour carries it.
void VGLGeomStack::setFrontColor(const QColor& color)
{
    m_front->setColor(color);
}

void VGLGeomStack::setBackColor(const QColor& color)
{
    m_back->setColor(color);
}

void VGLGeomStack::setWireframeColor(const QColor& color)
{
    m_wireframe->setColor(color);
}

void VGLGeomStack::setWireframeVisible(bool visible)
{
    // Pass 0 is the front, 1 the back, 2 the wireframe.
    m_renderer->setPassVisible(2, visible);
}

} // namespace Velm
