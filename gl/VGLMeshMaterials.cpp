/*
 * Holds the front, back and wireframe materials of a mesh and deletes them at the end. One class
 * takes over three given materials; the other creates its own and passes colours, textures and
 * display options on to them. These setters only store values, which show at the next draw.
 */
#include "gl/VGLMeshMaterials.h"

#include "gl/VGLMaterialSurface.h"
#include "gl/VGLMaterialWireframe.h"

namespace Velm {
namespace VGLMesh {

MaterialsAbstract::~MaterialsAbstract() = default;

// Takes the three materials over, so they must be distinct objects or null.
MaterialsOwner::MaterialsOwner(VGLMaterial* front, VGLMaterial* back, VGLMaterial* wireframe)
    : m_front(front), m_back(back), m_wireframe(wireframe)
{}

MaterialsOwner::~MaterialsOwner()
{
    delete m_front;
    delete m_back;
    delete m_wireframe;
}

MaterialsStandard::MaterialsStandard()
    : m_front(new VGLMaterialSurface), m_back(new VGLMaterialSurface), m_wireframe(new VGLMaterialWireframe)
{
    // This equals the surface material's default, so the front keeps its first program as far as
    // colour goes; the grey of the back differs and makes its first draw rebuild.
    m_front->setColor(QColor(61, 129, 255));
    m_back->setColor(QColor(85, 85, 85));
    m_wireframe->setColor(QColor(17, 26, 34));
}

MaterialsStandard::~MaterialsStandard()
{
    delete m_front;
    delete m_back;
    delete m_wireframe;
}

VGLMaterial* MaterialsStandard::frontMaterial() const
{
    return m_front;
}

VGLMaterial* MaterialsStandard::backMaterial() const
{
    return m_back;
}

VGLMaterial* MaterialsStandard::wireframeMaterial() const
{
    return m_wireframe;
}

void MaterialsStandard::setFrontColor(const QColor& color)
{
    m_front->setColor(color);
}

void MaterialsStandard::setBackColor(const QColor& color)
{
    m_back->setColor(color);
}

void MaterialsStandard::setWireframeColor(const QColor& color)
{
    m_wireframe->setColor(color);
}

// The texture is borrowed and shows only for data with texture coordinates and their triangle
// indices.
void MaterialsStandard::setFrontTexture(VGLTexture* texture)
{
    m_front->setTexture(texture);
}

void MaterialsStandard::setBackTexture(VGLTexture* texture)
{
    m_back->setTexture(texture);
}

void MaterialsStandard::setLightingEnabled(bool enabled)
{
    m_front->setLightingEnabled(enabled);
    m_back->setLightingEnabled(enabled);
}

// Sent with each draw, so fading compiles nothing; the wireframe keeps its own colour.
void MaterialsStandard::setOpacity(float opacity)
{
    m_front->setOpacity(opacity);
    m_back->setOpacity(opacity);
}

// Disabled means ghosted, hence the negation. A change selects another shader variant, built at
// each side's next draw.
void MaterialsStandard::setEnabled(bool enabled)
{
    m_front->setGhostEffectEnabled(!enabled);
    m_back->setGhostEffectEnabled(!enabled);
}

} // namespace VGLMesh
} // namespace Velm
