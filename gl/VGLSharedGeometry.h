#pragma once
// The GPU copy of one triangulated mesh, made once per mesh and shared by every
// viewport of every page through mesh displays (HGLGeom), which read these
// buffers and add only what differs per display. Polygroup colours are
// prepared for meshes of more than one polygroup.
//
// Ownership: owns every buffer and the data object over them; borrows the
// shared context and the image texture. Every mesh display over it must be
// destroyed first. Threads: GUI thread; GL work runs with the shared context
// current. Failure: without a usable shared context no buffer is made and
// data() is a data source with every slot null (nothing is drawn).
#include <QColor>
#include <QVector>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {

class VGLBufferFloat;
class VGLData;
class VGLDataStandard;
class VGLImageTexture;
class VGLSharedContext;
class VGLTexBufferColor;
class VGLTexBufferVector2D;
class VGLTexBufferVector3D;

class VGLSharedGeometry
{
public:
    VGLSharedGeometry(const GeometryStack2::GeomStackTriangulated& mesh, VGLSharedContext* context);
    ~VGLSharedGeometry();

    // Makes the shared context current and returns the data object.
    VGLData* data();
    VGLSharedContext* context() const { return m_context; }

    // Borrowed; null clears it. No GL call.
    void setTexture(VGLImageTexture* texture) { m_texture = texture; }
    bool hasTexture() const { return m_texture != nullptr; }
    VGLImageTexture* texture() const { return m_texture; }

    bool hasPolygroupColors() const { return m_hasPolygroupColors; }
    int vertexCount() const { return m_vertexCount; }
    QVector<int> trianglePolygonIndices() const { return m_trianglePolygonIndices; }
    QVector<int> polygonVertexIndices() const { return m_polygonVertexIndices; }
    QVector<int> polygonStarts() const { return m_polygonStarts; }
    int polygonCount() const { return qMax(0, m_polygonStarts.size() - 1); }

private:
    VGLSharedGeometry(const VGLSharedGeometry&) = delete;
    VGLSharedGeometry& operator=(const VGLSharedGeometry&) = delete;

    VGLSharedContext* m_context = nullptr;
    VGLDataStandard* m_data = nullptr;
    VGLImageTexture* m_texture = nullptr;
    VGLTexBufferVector3D* m_positions = nullptr;
    VGLTexBufferVector3D* m_normals = nullptr;
    VGLTexBufferVector2D* m_texCoords = nullptr;
    VGLTexBufferVector3D* m_customNormals = nullptr;
    VGLBufferFloat* m_triangleVertexIndices = nullptr;
    VGLBufferFloat* m_triangleTexCoordIndices = nullptr;
    VGLBufferFloat* m_triangleCustomNormalIndices = nullptr;
    VGLBufferFloat* m_edgeVertexIndices = nullptr;
    QVector<int> m_trianglePolygonIndices;
    QVector<int> m_polygonVertexIndices;
    QVector<int> m_polygonStarts;
    int m_vertexCount = 0;
    bool m_hasPolygroupColors = false;
    VGLTexBufferColor* m_colors = nullptr;
    VGLBufferFloat* m_triangleColorIndices = nullptr;
};

// The base colour of meshes and of polygroup 0.
QColor meshBaseColor();

} // namespace Velm
