#pragma once
// The buffers of one mesh as a material reads them. Every getter returns null
// by default: a null slot means "not present" and the materials switch the
// feature off. The per-corner streams (triangle vertex, texture-coordinate,
// custom-normal and colour indices, corner colours) line up three entries per
// triangle; index values are floats, exact below 2^24. When selected triangles
// (or edges) are present only those corners (edge ends) are drawn.
//
// Ownership: a data source is a view and must not outlive its buffers.
// Threads: GUI thread.
#include "gl/VGLDataSlots.h"

namespace Velm {

class VGLData
{
public:
    virtual ~VGLData();

    virtual VGLTexBufferVector3D* positions() const { return nullptr; }
    virtual VGLTexBufferVector3D* normals() const { return nullptr; }
    virtual VGLTexBuffer* texCoords() const { return nullptr; }
    virtual VGLTexBufferVector3D* customNormals() const { return nullptr; }
    virtual VGLTexBufferColor* colors() const { return nullptr; }
    virtual VGLBufferFloat* triangleVertexIndices() const { return nullptr; }
    virtual VGLBufferFloat* triangleTexCoordIndices() const { return nullptr; }
    virtual VGLBufferFloat* triangleCustomNormalIndices() const { return nullptr; }
    virtual VGLBufferFloat* edgeVertexIndices() const { return nullptr; }
    virtual VGLBufferFloat* triangleColorIndices() const { return nullptr; }
    virtual VGLBufferIndex* selectedTriangles() const { return nullptr; }
    virtual VGLBufferIndex* selectedEdges() const { return nullptr; }
    virtual VGLBufferVector4D* cornerColors() const { return nullptr; }
};

} // namespace Velm
