#pragma once
// A triangulated mesh drawn with two-sided colouring over its own buffers:
// front faces in a lit surface (rgb(61, 129, 255)), back faces in a second
// one (rgb(85, 85, 85)), the wireframe (rgb(17, 26, 34)) on top. Opacity
// travels in the alpha of both surface colours. Nothing in the application's
// flows constructs it; the pages show meshes with HGLGeom.
//
// Ownership: owns its data object, its three materials and its renderer.
// Threads: GUI thread with a context of the shared family current for
// construction, changes and destruction. The texture is borrowed.
#include "gl/VGLGeomAbstract.h"

#include <QColor>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {

class VGLDataGeomStackTriangulated;
class VGLMaterialSurface;
class VGLMaterialWireframe;
class VGLObjectRenderer;
class VGLTexture;

class VGLGeomStack : public VGLGeomAbstract
{
public:
    explicit VGLGeomStack(const GeometryStack2::GeomStackTriangulated& mesh);
    ~VGLGeomStack() override;

    void draw(const VGLRenderContext& context) override;
    // Lengths other than the mesh's vertex count are refused.
    void setVertices(const QVector<QVector3D>& positions, const QVector<QVector3D>& normals) override;
    void setOpacity(float opacity) override;
    // False shows both surfaces with the grey ghost look.
    void setEnabled(bool enabled) override;
    void setModelMatrix(const QMatrix4x4& matrix) override;

    // Front surface only.
    void setTexture(VGLTexture* texture);
    void setLightingEnabled(bool enabled);

    void setFrontColor(const QColor& color);
    void setBackColor(const QColor& color);
    void setWireframeColor(const QColor& color);
    void setWireframeVisible(bool visible);

    VGLDataGeomStackTriangulated* data() const { return m_data; }

private:
    VGLGeomStack(const VGLGeomStack&) = delete;
    VGLGeomStack& operator=(const VGLGeomStack&) = delete;

    VGLMaterialSurface* m_front = nullptr;
    VGLMaterialSurface* m_back = nullptr;
    VGLMaterialWireframe* m_wireframe = nullptr;
    VGLDataGeomStackTriangulated* m_data = nullptr;
    VGLObjectRenderer* m_renderer = nullptr;
};

} // namespace Velm
