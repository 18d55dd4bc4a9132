/*
 * Uploads a mesh's arrays as GPU buffers, in two independent sets: the basic buffers, and normals
 * held per polygon corner with the indices that reach them. Each function allocates new buffers on
 * every call and keeps no reference to them, so the caller must delete them.
 */
#include "gl/MeshBuffers.h"

#include "gl/VGLBufferFloat.h"
#include "gl/VGLTexBufferVector2D.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/IndexUtils.h"
#include "mesh/MeshGeometry.h"

namespace Velm {

MeshBuffers createMeshBuffers(const QVector<QVector3D>& vertices, const QVector<QVector3D>& normals,
                              const QVector<QVector2D>& texCoords, const QVector<int>& polygonVertexIndices,
                              const QVector<int>& polygonStarts, const QVector<int>& triangleVertexIndices,
                              const QVector<int>& triangleTexCoordIndices)
{
    MeshBuffers buffers;
    buffers.positions = new VGLTexBufferVector3D(vertices);
    buffers.normals = new VGLTexBufferVector3D(normals);
    if (!texCoords.isEmpty())
        buffers.texCoords = new VGLTexBufferVector2D(texCoords);
    buffers.triangleVertexIndices = new VGLBufferFloat(triangleVertexIndices);
    // Tested apart from the coordinates themselves, so either of the two texture buffers can be
    // null while the other exists.
    if (!triangleTexCoordIndices.isEmpty())
        buffers.triangleTexCoordIndices = new VGLBufferFloat(triangleTexCoordIndices);
    // A triangle with vertices 7, 8, 9 gives the pairs 7 8, 8 9, 9 7.
    buffers.edgeVertexIndices =
        new VGLBufferFloat(GeometryStack2::polygonEdgeVertexPairs(polygonVertexIndices, polygonStarts));
    return buffers;
}

MeshBuffers createMeshBuffers(const GeometryStack2::GeomStackTriangulated& mesh)
{
    return createMeshBuffers(mesh.vertices, mesh.normals, mesh.texCoords, mesh.polygonVertexIndices, mesh.polygonStarts,
                             mesh.triangleVertexIndices, mesh.triangleTexCoordIndices);
}

CornerNormalBuffers createCornerNormalBuffers(const QVector<QVector3D>& vertices,
                                              const QVector<int>& polygonVertexIndices,
                                              const QVector<int>& polygonStarts)
{
    CornerNormalBuffers buffers;
    buffers.customNormals =
        new VGLTexBufferVector3D(GeometryStack2::computeCornerNormals(vertices, polygonVertexIndices, polygonStarts));
    // Triangulates corner numbers in place of vertex numbers, so each triangle corner points at
    // its own polygon corner's normal: the triangles of a quad with corners 4 to 7 refer only to 4
    // to 7.
    buffers.triangleCustomNormalIndices = new VGLBufferFloat(GeometryStack2::triangulatePolygons(
        GeometryStack2::cornerIdentityIndices(polygonStarts), polygonStarts, nullptr));
    return buffers;
}

} // namespace Velm
