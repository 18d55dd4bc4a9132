/*
 * Supplies a mesh with its six buffers, either borrowed or owned. The constructors that start from
 * plain geometry first have createMeshBuffers build the buffers, then delegate until the pointers
 * reach the Buffers base, which just stores them. Ownership is added only by the destructor of
 * BuffersOwner.
 */
#include "gl/VGLMeshBuffers.h"

#include "gl/MeshBuffers.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLTexBufferVector2D.h"
#include "gl/VGLTexBufferVector3D.h"

namespace Velm {
namespace VGLMesh {

BuffersAbstract::~BuffersAbstract() = default;

Buffers::Buffers(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals, VGLTexBuffer* texCoords,
                 VGLBufferFloat* triangleVertexIndices, VGLBufferFloat* triangleTexCoordIndices,
                 VGLBufferFloat* edgeVertexIndices)
    : m_positions(positions), m_normals(normals), m_texCoords(texCoords),
      m_triangleVertexIndices(triangleVertexIndices), m_triangleTexCoordIndices(triangleTexCoordIndices),
      m_edgeVertexIndices(edgeVertexIndices)
{}

// Ownership passes with this call. The six pointers must be distinct or null, because the
// destructor deletes each of them.
BuffersOwner::BuffersOwner(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals, VGLTexBuffer* texCoords,
                           VGLBufferFloat* triangleVertexIndices, VGLBufferFloat* triangleTexCoordIndices,
                           VGLBufferFloat* edgeVertexIndices)
    : Buffers(positions, normals, texCoords, triangleVertexIndices, triangleTexCoordIndices, edgeVertexIndices)
{}

// Copies only the pointers out of the struct, so the temporary made by the delegating constructors
// can go away while its buffers live on here.
BuffersOwner::BuffersOwner(const MeshBuffers& b)
    : Buffers(b.positions, b.normals, b.texCoords, b.triangleVertexIndices, b.triangleTexCoordIndices,
              b.edgeVertexIndices)
{}

BuffersOwner::BuffersOwner(const QVector<QVector3D>& vertices, const QVector<QVector3D>& normals,
                           const QVector<QVector2D>& texCoords, const QVector<int>& polygonVertexIndices,
                           const QVector<int>& polygonStarts, const QVector<int>& triangleVertexIndices,
                           const QVector<int>& triangleTexCoordIndices)
    : BuffersOwner(createMeshBuffers(vertices, normals, texCoords, polygonVertexIndices, polygonStarts,
                                     triangleVertexIndices, triangleTexCoordIndices))
{}

BuffersOwner::BuffersOwner(const GeometryStack2::GeomStackTriangulated& mesh) : BuffersOwner(createMeshBuffers(mesh)) {}

// A Mesh built on this part holds the same pointers in its data object, so it has to be destroyed
// first. A buffer that was never supplied is null, and deleting null does nothing.
BuffersOwner::~BuffersOwner()
{
    delete m_positions;
    delete m_normals;
    delete m_texCoords;
    delete m_triangleVertexIndices;
    delete m_triangleTexCoordIndices;
    delete m_edgeVertexIndices;
}

} // namespace VGLMesh
} // namespace Velm
