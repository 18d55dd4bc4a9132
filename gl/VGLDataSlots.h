#pragma once
// The buffer pointers of a data source, one per slot, all borrowed views; a
// plain record the data-source classes keep their slots in.
class VGLTexBuffer;

namespace Velm {

class VGLBufferFloat;
class VGLBufferIndex;
class VGLBufferVector4D;
class VGLTexBufferColor;
class VGLTexBufferVector3D;

struct VGLDataSlots
{
    VGLTexBufferVector3D* positions = nullptr;
    VGLTexBufferVector3D* normals = nullptr;
    VGLTexBuffer* texCoords = nullptr;
    VGLTexBufferVector3D* customNormals = nullptr;
    VGLTexBufferColor* colors = nullptr;
    VGLBufferFloat* triangleVertexIndices = nullptr;
    VGLBufferFloat* triangleTexCoordIndices = nullptr;
    VGLBufferFloat* triangleCustomNormalIndices = nullptr;
    VGLBufferFloat* edgeVertexIndices = nullptr;
    VGLBufferFloat* triangleColorIndices = nullptr;
    VGLBufferIndex* selectedTriangles = nullptr;
    VGLBufferIndex* selectedEdges = nullptr;
    VGLBufferVector4D* cornerColors = nullptr;
};

} // namespace Velm
