/*
 * Keeps one pointer per buffer slot and hands it out through the virtual getters of VGLData. A
 * setter changes only the pointer, so the next getter call returns the new buffer while code that
 * fetched the old one earlier still holds it. Nothing here compares counts, so whoever fills the
 * slots must keep the streams consistent with each other.
 */
#pragma once
// A data source over borrowed buffers, one pointer per slot, each settable and
// null unless given. Mesh displays and the shared geometry build theirs this
// way. Ownership: borrows every buffer (never deletes one); the owner resets a
// slot before deleting a buffer still referenced. Threads: GUI thread.
#include "gl/VGLData.h"
#include "gl/VGLDataSlots.h"

namespace Velm {

// Copying an object copies the pointers, so both copies refer to the same buffers, but a later
// setter call affects only one of them.
class VGLDataStandard : public VGLData
{
public:
    // Starts with every slot null, to be filled through the setters.
    VGLDataStandard() = default;
    VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals, VGLTexBuffer* texCoords,
                    VGLBufferFloat* triangleVertexIndices, VGLBufferFloat* triangleTexCoordIndices,
                    VGLBufferFloat* edgeVertexIndices);
    VGLDataStandard(VGLTexBufferVector3D* positions, VGLTexBufferVector3D* normals, VGLTexBuffer* texCoords,
                    VGLBufferFloat* triangleVertexIndices, VGLBufferFloat* triangleTexCoordIndices,
                    VGLBufferFloat* edgeVertexIndices, VGLTexBufferColor* colors, VGLBufferFloat* triangleColorIndices,
                    VGLBufferIndex* selectedTriangles, VGLBufferIndex* selectedEdges, VGLBufferVector4D* cornerColors);

    VGLTexBufferVector3D* positions() const override { return m_slots.positions; }
    VGLTexBufferVector3D* normals() const override { return m_slots.normals; }
    VGLTexBuffer* texCoords() const override { return m_slots.texCoords; }
    // Unlike VGLDataGeomBuffers, this class also overrides the two custom-normal getters, so those
    // streams can be supplied.
    VGLTexBufferVector3D* customNormals() const override { return m_slots.customNormals; }
    VGLTexBufferColor* colors() const override { return m_slots.colors; }
    VGLBufferFloat* triangleVertexIndices() const override { return m_slots.triangleVertexIndices; }
    VGLBufferFloat* triangleTexCoordIndices() const override { return m_slots.triangleTexCoordIndices; }
    VGLBufferFloat* triangleCustomNormalIndices() const override { return m_slots.triangleCustomNormalIndices; }
    VGLBufferFloat* edgeVertexIndices() const override { return m_slots.edgeVertexIndices; }
    VGLBufferFloat* triangleColorIndices() const override { return m_slots.triangleColorIndices; }
    VGLBufferIndex* selectedTriangles() const override { return m_slots.selectedTriangles; }
    VGLBufferIndex* selectedEdges() const override { return m_slots.selectedEdges; }
    VGLBufferVector4D* cornerColors() const override { return m_slots.cornerColors; }

    // The previous buffer is not deleted; passing null marks the slot as not present.
    void setPositions(VGLTexBufferVector3D* value) { m_slots.positions = value; }
    void setNormals(VGLTexBufferVector3D* value) { m_slots.normals = value; }
    void setTexCoords(VGLTexBuffer* value) { m_slots.texCoords = value; }
    void setCustomNormals(VGLTexBufferVector3D* value) { m_slots.customNormals = value; }
    // The colour table goes with the stream given to setTriangleColorIndices; change both
    // together, or the indices may point past the new table.
    void setColors(VGLTexBufferColor* value) { m_slots.colors = value; }
    void setTriangleVertexIndices(VGLBufferFloat* value) { m_slots.triangleVertexIndices = value; }
    void setTriangleTexCoordIndices(VGLBufferFloat* value) { m_slots.triangleTexCoordIndices = value; }
    void setTriangleCustomNormalIndices(VGLBufferFloat* value) { m_slots.triangleCustomNormalIndices = value; }
    void setEdgeVertexIndices(VGLBufferFloat* value) { m_slots.edgeVertexIndices = value; }
    void setTriangleColorIndices(VGLBufferFloat* value) { m_slots.triangleColorIndices = value; }
    // Passing null ends the restriction to a selection.
    void setSelectedTriangles(VGLBufferIndex* value) { m_slots.selectedTriangles = value; }
    void setSelectedEdges(VGLBufferIndex* value) { m_slots.selectedEdges = value; }
    // Needs one colour per triangle corner: 10 triangles take 30 entries.
    void setCornerColors(VGLBufferVector4D* value) { m_slots.cornerColors = value; }

private:
    VGLDataSlots m_slots;
};

} // namespace Velm
