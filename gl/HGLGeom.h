#pragma once
// One mesh as one page's viewport shows it: the shared GPU copy drawn with a
// cavity-shaded surface (pass 0) and a wireframe on top (pass 1), with its own
// colours, opacity, model matrix, polygon selection and, optionally, its own
// vertex positions.
//
// Ownership: owns its data view, both materials, the renderer, the selection
// buffers and the override buffers; borrows the shared geometry (which must
// outlive it) and the shared context. Threads: GUI thread; every operation
// that creates or deletes GL objects makes the shared context current first.
// Failure: calls whose input does not match the mesh (vertex count, polygon
// count, a missing texture) are refused with a warning and return false.
#include "gl/HGLMultipassObject.h"

#include <QColor>
#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {

class VGLBufferIndex;
class VGLDataStandard;
class VGLMaterialCavity;
class VGLMaterialWireframe;
class VGLObjectRenderer;
class VGLSharedContext;
class VGLSharedGeometry;
class VGLTexBufferVector3D;

class HGLGeom : public HGLMultipassObject
{
public:
    HGLGeom(VGLSharedGeometry* geometry, VGLSharedContext* context);
    ~HGLGeom() override;

    void draw(const VGLRenderContext& context) override;
    bool hasPass(int pass) const override;

    void setColor(const QColor& color);
    void setWireframeColor(const QColor& color);
    void setWireframeVisible(bool visible);
    bool wireframeVisible() const;
    void setOpacity(float opacity);
    void setModelMatrix(const QMatrix4x4& matrix);

    void setTextureEnabled(bool enabled);
    void setLightingEnabled(bool enabled);
    bool textureEnabled() const;
    bool lightingEnabled() const;
    // Takes the geometry's current texture (after the geometry's was replaced).
    bool updateTexture();

    // One flag per polygon; both passes then draw only flagged polygons.
    bool setPolygonSelection(const QVector<bool>& polygonMask);
    void clearPolygonSelection();
    bool hasPolygonSelection() const { return m_hasPolygonSelection; }

    // Exactly one position per mesh vertex; corner normals follow. Only this
    // display changes. Once it has positions of its own, only what moved is
    // written: the vertices whose positions differ from the last ones set, and the
    // corner normals of the polygons that use them (a wrapping's shapes move one
    // component of a base mesh whose others may be far larger).
    bool setVertices(const QVector<QVector3D>& vertices);
    void resetVertices();
    bool hasVertexOverride() const { return m_overridePositions != nullptr; }

    void setPolygroupColorsEnabled(bool on);
    bool polygroupColorsEnabled() const { return m_polygroupColorsEnabled; }

    // For inspection by the pages and tests.
    VGLMaterialCavity* surfaceMaterial() const { return m_surface; }
    VGLMaterialWireframe* wireframeMaterial() const { return m_wireframe; }
    VGLDataStandard* data() const { return m_data; }

private:
    bool isCavityWanted() const;
    bool makeCurrent() const;
    void deleteSelection();
    // Writes the moved vertices and their polygons' corner normals into the buffers of
    // the display's own; false (nothing written) when most vertices moved, which a
    // whole upload does at less cost.
    bool writeMovedVertices(const QVector<QVector3D>& vertices);

    VGLSharedGeometry* m_geometry = nullptr;
    VGLSharedContext* m_context = nullptr;
    VGLDataStandard* m_data = nullptr;
    VGLMaterialCavity* m_surface = nullptr;
    VGLMaterialWireframe* m_wireframe = nullptr;
    VGLObjectRenderer* m_renderer = nullptr;
    bool m_hasPolygonSelection = false;
    bool m_polygroupColorsEnabled = false;
    VGLBufferIndex* m_selectedTriangles = nullptr;
    VGLBufferIndex* m_selectedEdges = nullptr;
    VGLTexBufferVector3D* m_sharedPositions = nullptr;
    VGLTexBufferVector3D* m_sharedCornerNormals = nullptr;
    VGLTexBufferVector3D* m_overridePositions = nullptr;
    VGLTexBufferVector3D* m_overrideCornerNormals = nullptr;
    // The positions last written into m_overridePositions (an implicitly shared copy).
    QVector<QVector3D> m_overrideVertices;
};

} // namespace Velm
