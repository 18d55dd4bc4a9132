/*
 * Fills the slots of a data source from pointers given by the caller, with no check that the
 * buffers fit together. The longer constructor first runs the shorter one and then adds colours
 * and selection.
 */
#include "gl/VGLDataStandard.h"

namespace Velm {

// The slots not named here stay null through the defaults in VGLDataSlots.
VGLDataStandard::VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals,
                                 VGLTexBuffer* texCoords, VGLBufferFloat* triangleVertexIndices,
                                 VGLBufferFloat* triangleTexCoordIndices, VGLBufferFloat* edgeVertexIndices)
{
    m_slots.positions = positions;
    m_slots.normals = normals;
    m_slots.texCoords = texCoords;
    m_slots.triangleVertexIndices = triangleVertexIndices;
    m_slots.triangleTexCoordIndices = triangleTexCoordIndices;
    m_slots.edgeVertexIndices = edgeVertexIndices;
}

// Delegation has set the six basic slots before this body runs. The custom-normal slots have no
// parameter in either constructor and need their setters.
VGLDataStandard::VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals,
                                 VGLTexBuffer* texCoords, VGLBufferFloat* triangleVertexIndices,
                                 VGLBufferFloat* triangleTexCoordIndices, VGLBufferFloat* edgeVertexIndices,
                                 VGLTexBufferColor* colors, VGLBufferFloat* triangleColorIndices,
                                 VGLBufferIndex* selectedTriangles, VGLBufferIndex* selectedEdges,
                                 VGLBufferVector4D* cornerColors)
    : VGLDataStandard(positions, normals, texCoords, triangleVertexIndices, triangleTexCoordIndices, edgeVertexIndices)
{
    m_slots.colors = colors;
    m_slots.triangleColorIndices = triangleColorIndices;
    m_slots.selectedTriangles = selectedTriangles;
    m_slots.selectedEdges = selectedEdges;
    m_slots.cornerColors = cornerColors;
}

} // namespace Velm
