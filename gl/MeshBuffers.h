#pragma once
// Turning a triangulated polygon mesh into the GPU buffers the materials read.
// Every buffer returned is new and owned by the caller.
//
// Threads: GUI thread with a context of the shared family current. Failure:
// outputs stay null when their input list is empty (texture coordinates).
#include <QVector2D>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {

class VGLBufferFloat;
class VGLTexBufferVector2D;
class VGLTexBufferVector3D;

struct MeshBuffers
{
    VGLTexBufferVector3D* positions = nullptr;
    VGLTexBufferVector3D* normals = nullptr;
    VGLTexBufferVector2D* texCoords = nullptr; // null without texture coordinates
    VGLBufferFloat* triangleVertexIndices = nullptr;
    VGLBufferFloat* triangleTexCoordIndices = nullptr; // null without texture indices
    VGLBufferFloat* edgeVertexIndices = nullptr;       // two vertices per polygon corner
};

// The six basic buffers; edges are (corner k, corner k + 1 mod n) of every
// polygon, so an edge shared by two polygons is listed once in each.
MeshBuffers createMeshBuffers(const QVector<QVector3D>& vertices, const QVector<QVector3D>& normals,
                              const QVector<QVector2D>& texCoords, const QVector<int>& polygonVertexIndices,
                              const QVector<int>& polygonStarts, const QVector<int>& triangleVertexIndices,
                              const QVector<int>& triangleTexCoordIndices);
MeshBuffers createMeshBuffers(const GeometryStack2::GeomStackTriangulated& mesh);

struct CornerNormalBuffers
{
    VGLTexBufferVector3D* customNormals = nullptr;         // one per polygon corner
    VGLBufferFloat* triangleCustomNormalIndices = nullptr; // polygon corner of each triangle corner
};

CornerNormalBuffers createCornerNormalBuffers(const QVector<QVector3D>& vertices,
                                              const QVector<int>& polygonVertexIndices,
                                              const QVector<int>& polygonStarts);

} // namespace Velm
