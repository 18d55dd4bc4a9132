#pragma once
// Base of a data source whose subclass builds and owns the buffers of one
// mesh. The custom-normal slots always stay null here. This class deletes
// nothing; the subclass that fills the fields owns them. Threads: GUI thread.
#include "gl/VGLData.h"
#include "gl/VGLDataSlots.h"

namespace Velm {

class VGLDataGeomBuffers : public VGLData
{
public:
    VGLDataGeomBuffers() = default;

    VGLTexBufferVector3D* positions() const override { return m_slots.positions; }
    VGLTexBufferVector3D* normals() const override { return m_slots.normals; }
    VGLTexBuffer* texCoords() const override { return m_slots.texCoords; }
    VGLTexBufferColor* colors() const override { return m_slots.colors; }
    VGLBufferFloat* triangleVertexIndices() const override { return m_slots.triangleVertexIndices; }
    VGLBufferFloat* triangleTexCoordIndices() const override { return m_slots.triangleTexCoordIndices; }
    VGLBufferFloat* edgeVertexIndices() const override { return m_slots.edgeVertexIndices; }
    VGLBufferFloat* triangleColorIndices() const override { return m_slots.triangleColorIndices; }
    VGLBufferIndex* selectedTriangles() const override { return m_slots.selectedTriangles; }
    VGLBufferIndex* selectedEdges() const override { return m_slots.selectedEdges; }
    VGLBufferVector4D* cornerColors() const override { return m_slots.cornerColors; }

protected:
    // Filled and owned by the subclass; the custom-normal slots stay unused.
    VGLDataSlots m_slots;
};

} // namespace Velm
