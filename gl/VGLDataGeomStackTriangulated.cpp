/*
 * Builds the basic buffers of a triangulated mesh and keeps them in the inherited slots, from
 * which the base class getters serve them. Optional colours are added or removed afterwards
 * without touching those buffers. Each setter checks its input against the existing corner or
 * element count before changing anything, so a refused call leaves the previous state in place.
 */
#include "gl/VGLDataGeomStackTriangulated.h"

#include "gl/GLHelpers.h"
#include "gl/MeshBuffers.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLBufferVector4D.h"
#include "gl/VGLTexBufferColor.h"
#include "gl/VGLTexBufferVector2D.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/GeomStackTriangulated.h"

#include <QtDebug>

namespace Velm {

namespace {

// Copies pointers only; from here on the slots are the owning references. The colour, selection
// and custom-normal slots keep their null defaults.
void takeBuffers(VGLDataSlots& target, const MeshBuffers& buffers)
{
    target.positions = buffers.positions;
    target.normals = buffers.normals;
    target.texCoords = buffers.texCoords;
    target.triangleVertexIndices = buffers.triangleVertexIndices;
    target.triangleTexCoordIndices = buffers.triangleTexCoordIndices;
    target.edgeVertexIndices = buffers.edgeVertexIndices;
}

bool lengthMatches(const char* call, int given, int expected)
{
    if (given == expected)
        return true;
    qWarning("VGLDataGeomStackTriangulated::%s: %d entries for a mesh that needs %d; ignored", call, given, expected);
    return false;
}

} // namespace

VGLDataGeomStackTriangulated::VGLDataGeomStackTriangulated(const GeometryStack2::GeomStackTriangulated& mesh)
{
    takeBuffers(m_slots, createMeshBuffers(mesh));
}

VGLDataGeomStackTriangulated::VGLDataGeomStackTriangulated(
    const QVector<QVector3D>& vertices, const QVector<QVector3D>& normals, const QVector<QVector2D>& texCoords,
    const QVector<int>& polygonVertexIndices, const QVector<int>& polygonStarts,
    const QVector<int>& triangleVertexIndices, const QVector<int>& triangleTexCoordIndices)
{
    takeBuffers(m_slots, createMeshBuffers(vertices, normals, texCoords, polygonVertexIndices, polygonStarts,
                                           triangleVertexIndices, triangleTexCoordIndices));
}

// Deletes the slots filled by takeBuffers and the two optional colour sets. A slot that was not
// filled is null, and deleting null does nothing.
VGLDataGeomStackTriangulated::~VGLDataGeomStackTriangulated()
{
    clearColors();
    clearCornerColors();
    delete m_slots.positions;
    delete m_slots.normals;
    delete m_slots.texCoords;
    delete m_slots.triangleVertexIndices;
    delete m_slots.triangleTexCoordIndices;
    delete m_slots.edgeVertexIndices;
}

int VGLDataGeomStackTriangulated::cornerCount() const
{
    // Three entries per triangle, so 12 triangles give 36; without an index buffer only empty
    // input matches.
    return m_slots.triangleVertexIndices ? m_slots.triangleVertexIndices->count() : 0;
}

bool VGLDataGeomStackTriangulated::setColors(const QVector<QColor>& colors, const QVector<int>& indices)
{
    if (!lengthMatches("setColors", indices.size(), cornerCount()))
        return false;
    for (int index : indices) {
        // With 4 colours, -1 to 3 pass while 4 and -2 are refused.
        if (index >= colors.size() || index < -1) {
            qWarning("VGLDataGeomStackTriangulated::setColors: index %d outside %d colours; ignored", index,
                     colors.size());
            return false;
        }
    }
    // The old pair goes only after all checks have passed. Table and indices are replaced together
    // because the indices were checked against this table alone.
    clearColors();
    m_slots.colors = new VGLTexBufferColor(colors);
    m_slots.triangleColorIndices = new VGLBufferFloat(indices);
    return true;
}

void VGLDataGeomStackTriangulated::clearColors()
{
    delete m_slots.colors;
    delete m_slots.triangleColorIndices;
    m_slots.colors = nullptr;
    m_slots.triangleColorIndices = nullptr;
}

bool VGLDataGeomStackTriangulated::setCornerColors(const QVector<QVector4D>& colors)
{
    if (!lengthMatches("setCornerColors", colors.size(), cornerCount()))
        return false;
    clearCornerColors();
    m_slots.cornerColors = new VGLBufferVector4D(colors);
    return true;
}

// Converts to vectors and hands over to the other overload, which does the length check.
bool VGLDataGeomStackTriangulated::setCornerColors(const QVector<QColor>& colors)
{
    QVector<QVector4D> values;
    values.reserve(colors.size());
    for (const QColor& c : colors)
        values.append(colorToVector4D(c));
    return setCornerColors(values);
}

void VGLDataGeomStackTriangulated::clearCornerColors()
{
    delete m_slots.cornerColors;
    m_slots.cornerColors = nullptr;
}

bool VGLDataGeomStackTriangulated::updateVertices(const QVector<QVector3D>& vertices)
{
    // The order matters: the null test guards the count() call, and the length test keeps a
    // wrong-sized array from reaching setData. A failed upload also returns false.
    return m_slots.positions && lengthMatches("updateVertices", vertices.size(), m_slots.positions->count())
           && m_slots.positions->setData(vertices);
}

bool VGLDataGeomStackTriangulated::updateNormals(const QVector<QVector3D>& normals)
{
    return m_slots.normals && lengthMatches("updateNormals", normals.size(), m_slots.normals->count())
           && m_slots.normals->setData(normals);
}

QVector<int> identityIndices(int n)
{
    // A negative n becomes 0 and yields an empty list; 3 yields 0, 1, 2.
    QVector<int> indices(qMax(0, n));
    for (int i = 0; i < indices.size(); ++i)
        indices[i] = i;
    return indices;
}

} // namespace Velm
