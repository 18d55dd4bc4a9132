#pragma once
// A data source over borrowed buffers, one pointer per slot, each settable and
// null unless given. Mesh displays and the shared geometry build theirs this
// way. Ownership: borrows every buffer (never deletes one); the owner resets a
// slot before deleting a buffer still referenced. Threads: GUI thread.
#include "gl/VGLData.h"

namespace Velm {

class VGLDataStandard : public VGLData
{
public:
    VGLDataStandard() = default;
    VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals,
                    VGLTexBuffer* texCoords, VGLBufferFloat* triangleVertexIndices,
                    VGLBufferFloat* triangleTexCoordIndices, VGLBufferFloat* edgeVertexIndices);
    VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals,
                    VGLTexBuffer* texCoords, VGLBufferFloat* triangleVertexIndices,
                    VGLBufferFloat* triangleTexCoordIndices, VGLBufferFloat* edgeVertexIndices,
                    VGLTexBufferColor* colors, VGLBufferFloat* triangleColorIndices,
                    VGLBufferIndex* selectedTriangles, VGLBufferIndex* selectedEdges,
                    VGLBufferVector4D* cornerColors);

    VGLTexBufferVector3D* positions() const override { return m_positions; }
    VGLTexBufferVector3D* normals() const override { return m_normals; }
    VGLTexBuffer* texCoords() const override { return m_texCoords; }
    VGLTexBufferVector3D* customNormals() const override { return m_customNormals; }
    VGLTexBufferColor* colors() const override { return m_colors; }
    VGLBufferFloat* triangleVertexIndices() const override { return m_triangleVertexIndices; }
    VGLBufferFloat* triangleTexCoordIndices() const override { return m_triangleTexCoordIndices; }
    VGLBufferFloat* triangleCustomNormalIndices() const override { return m_triangleCustomNormalIndices; }
    VGLBufferFloat* edgeVertexIndices() const override { return m_edgeVertexIndices; }
    VGLBufferFloat* triangleColorIndices() const override { return m_triangleColorIndices; }
    VGLBufferIndex* selectedTriangles() const override { return m_selectedTriangles; }
    VGLBufferIndex* selectedEdges() const override { return m_selectedEdges; }
    VGLBufferVector4D* cornerColors() const override { return m_cornerColors; }

    void setPositions(VGLTexBufferVector3D* value) { m_positions = value; }
    void setNormals(VGLTexBufferVector3D* value) { m_normals = value; }
    void setTexCoords(VGLTexBuffer* value) { m_texCoords = value; }
    void setCustomNormals(VGLTexBufferVector3D* value) { m_customNormals = value; }
    void setColors(VGLTexBufferColor* value) { m_colors = value; }
    void setTriangleVertexIndices(VGLBufferFloat* value) { m_triangleVertexIndices = value; }
    void setTriangleTexCoordIndices(VGLBufferFloat* value) { m_triangleTexCoordIndices = value; }
    void setTriangleCustomNormalIndices(VGLBufferFloat* value) { m_triangleCustomNormalIndices = value; }
    void setEdgeVertexIndices(VGLBufferFloat* value) { m_edgeVertexIndices = value; }
    void setTriangleColorIndices(VGLBufferFloat* value) { m_triangleColorIndices = value; }
    void setSelectedTriangles(VGLBufferIndex* value) { m_selectedTriangles = value; }
    void setSelectedEdges(VGLBufferIndex* value) { m_selectedEdges = value; }
    void setCornerColors(VGLBufferVector4D* value) { m_cornerColors = value; }

private:
    VGLTexBufferVector3D* m_positions = nullptr;
    VGLTexBufferVector3D* m_normals = nullptr;
    VGLTexBuffer* m_texCoords = nullptr;
    VGLTexBufferVector3D* m_customNormals = nullptr;
    VGLTexBufferColor* m_colors = nullptr;
    VGLBufferFloat* m_triangleVertexIndices = nullptr;
    VGLBufferFloat* m_triangleTexCoordIndices = nullptr;
    VGLBufferFloat* m_triangleCustomNormalIndices = nullptr;
    VGLBufferFloat* m_edgeVertexIndices = nullptr;
    VGLBufferFloat* m_triangleColorIndices = nullptr;
    VGLBufferIndex* m_selectedTriangles = nullptr;
    VGLBufferIndex* m_selectedEdges = nullptr;
    VGLBufferVector4D* m_cornerColors = nullptr;
};

} // namespace Velm
