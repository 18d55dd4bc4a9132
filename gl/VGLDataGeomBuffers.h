#pragma once
// Base of a data source whose subclass builds and owns the buffers of one
// mesh. The custom-normal slots always stay null here. This class deletes
// nothing; the subclass that fills the fields owns them. Threads: GUI thread.
#include "gl/VGLData.h"

namespace Velm {

class VGLDataGeomBuffers : public VGLData
{
public:
    VGLDataGeomBuffers() = default;

    VGLTexBufferVector3D* positions() const override { return m_positions; }
    VGLTexBufferVector3D* normals() const override { return m_normals; }
    VGLTexBuffer* texCoords() const override { return m_texCoords; }
    VGLTexBufferColor* colors() const override { return m_colors; }
    VGLBufferFloat* triangleVertexIndices() const override { return m_triangleVertexIndices; }
    VGLBufferFloat* triangleTexCoordIndices() const override { return m_triangleTexCoordIndices; }
    VGLBufferFloat* edgeVertexIndices() const override { return m_edgeVertexIndices; }
    VGLBufferFloat* triangleColorIndices() const override { return m_triangleColorIndices; }
    VGLBufferIndex* selectedTriangles() const override { return m_selectedTriangles; }
    VGLBufferIndex* selectedEdges() const override { return m_selectedEdges; }
    VGLBufferVector4D* cornerColors() const override { return m_cornerColors; }

protected:
    VGLTexBufferVector3D* m_positions = nullptr;
    VGLTexBufferVector3D* m_normals = nullptr;
    VGLTexBuffer* m_texCoords = nullptr;
    VGLTexBufferColor* m_colors = nullptr;
    VGLBufferFloat* m_triangleVertexIndices = nullptr;
    VGLBufferFloat* m_triangleTexCoordIndices = nullptr;
    VGLBufferFloat* m_edgeVertexIndices = nullptr;
    VGLBufferFloat* m_triangleColorIndices = nullptr;
    VGLBufferIndex* m_selectedTriangles = nullptr;
    VGLBufferIndex* m_selectedEdges = nullptr;
    VGLBufferVector4D* m_cornerColors = nullptr;
};

} // namespace Velm
