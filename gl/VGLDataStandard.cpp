#include "gl/VGLDataStandard.h"

namespace Velm {

VGLDataStandard::VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals,
                                 VGLTexBuffer* texCoords, VGLBufferFloat* triangleVertexIndices,
                                 VGLBufferFloat* triangleTexCoordIndices, VGLBufferFloat* edgeVertexIndices)
    : m_positions(positions)
    , m_normals(normals)
    , m_texCoords(texCoords)
    , m_triangleVertexIndices(triangleVertexIndices)
    , m_triangleTexCoordIndices(triangleTexCoordIndices)
    , m_edgeVertexIndices(edgeVertexIndices)
{
}

VGLDataStandard::VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals,
                                 VGLTexBuffer* texCoords, VGLBufferFloat* triangleVertexIndices,
                                 VGLBufferFloat* triangleTexCoordIndices, VGLBufferFloat* edgeVertexIndices,
                                 VGLTexBufferColor* colors, VGLBufferFloat* triangleColorIndices,
                                 VGLBufferIndex* selectedTriangles, VGLBufferIndex* selectedEdges,
                                 VGLBufferVector4D* cornerColors)
    : VGLDataStandard(positions, normals, texCoords, triangleVertexIndices, triangleTexCoordIndices,
                      edgeVertexIndices)
{
    m_colors = colors;
    m_triangleColorIndices = triangleColorIndices;
    m_selectedTriangles = selectedTriangles;
    m_selectedEdges = selectedEdges;
    m_cornerColors = cornerColors;
}

} // namespace Velm
