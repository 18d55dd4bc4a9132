#pragma once
// The exchangeable materials part of a VGLMesh::Mesh: a front surface, a
// back surface and a wireframe. MaterialsOwner holds three given materials
// and deletes them; MaterialsStandard makes two lit surface materials (front
// rgb(61, 129, 255), back rgb(85, 85, 85)) and a wireframe (rgb(17, 26, 34))
// and owns them. Nothing in the application's flows constructs any of them.
//
// Threads: GUI thread with a context of the shared family current at
// construction and destruction. Textures are borrowed.
#include <QColor>

namespace Velm {

class VGLMaterial;
class VGLMaterialSurface;
class VGLMaterialWireframe;
class VGLTexture;

namespace VGLMesh {

class MaterialsAbstract
{
public:
    virtual ~MaterialsAbstract();
    virtual VGLMaterial* frontMaterial() const = 0;
    virtual VGLMaterial* backMaterial() const = 0;
    virtual VGLMaterial* wireframeMaterial() const = 0;
};

class MaterialsOwner : public MaterialsAbstract
{
public:
    MaterialsOwner(VGLMaterial* front, VGLMaterial* back, VGLMaterial* wireframe);
    ~MaterialsOwner() override;

    VGLMaterial* frontMaterial() const override { return m_front; }
    VGLMaterial* backMaterial() const override { return m_back; }
    VGLMaterial* wireframeMaterial() const override { return m_wireframe; }

private:
    MaterialsOwner(const MaterialsOwner&) = delete;
    MaterialsOwner& operator=(const MaterialsOwner&) = delete;

    VGLMaterial* m_front;
    VGLMaterial* m_back;
    VGLMaterial* m_wireframe;
};

class MaterialsStandard : public MaterialsAbstract
{
public:
    MaterialsStandard();
    ~MaterialsStandard() override;

    VGLMaterial* frontMaterial() const override;
    VGLMaterial* backMaterial() const override;
    VGLMaterial* wireframeMaterial() const override;

    void setFrontColor(const QColor& color);
    void setBackColor(const QColor& color);
    void setWireframeColor(const QColor& color);
    void setFrontTexture(VGLTexture* texture);
    void setBackTexture(VGLTexture* texture);
    // Both surfaces.
    void setLightingEnabled(bool enabled);
    void setOpacity(float opacity);
    // False shows both surfaces with the grey ghost look.
    void setEnabled(bool enabled);

private:
    MaterialsStandard(const MaterialsStandard&) = delete;
    MaterialsStandard& operator=(const MaterialsStandard&) = delete;

    VGLMaterialSurface* m_front;
    VGLMaterialSurface* m_back;
    VGLMaterialWireframe* m_wireframe;
};

} // namespace VGLMesh
} // namespace Velm
