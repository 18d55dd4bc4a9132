/*
 * Turns one triangulated mesh into the GPU buffers that its displays share, and wraps them in one
 * data object. The constructor makes the shared context current, builds positions, normals,
 * texture coordinates and index streams, then adds custom normals and, where they apply, polygroup
 * colours. The CPU-side polygon lists are copied first, so they are available even when no context
 * is.
 */
#include "gl/VGLSharedGeometry.h"

#include "gl/MeshBuffers.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLDataStandard.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLTexBufferColor.h"
#include "gl/VGLTexBufferVector2D.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/GeomStackTriangulated.h"
#include "mesh/MeshGeometry.h"

namespace Velm {

QColor meshBaseColor()
{
    return QColor(61, 129, 255);
}

VGLSharedGeometry::VGLSharedGeometry(const GeometryStack2::GeomStackTriangulated& mesh, VGLSharedContext* context)
    : m_context(context), m_data(new VGLDataStandard()), m_trianglePolygonIndices(mesh.trianglePolygonIndices),
      m_polygonVertexIndices(mesh.polygonVertexIndices), m_polygonStarts(mesh.polygonStarts),
      m_vertexCount(mesh.vertices.size())
{
    // On this early exit m_data remains the empty object from the initialiser list, so data() does
    // not return null.
    if (!m_context || !m_context->makeCurrent())
        return;
    // Indices reach the shaders as floats, exact up to 2^24.
    const int largest = qMax(qMax(mesh.vertices.size(), mesh.polygonVertexIndices.size()),
                             qMax(mesh.texCoords.size(), mesh.triangleVertexIndices.size()));
    // Only warns; the buffers are still built. A float cannot hold 16777217, for example, and
    // rounds it to 16777216, so two elements would share one index.
    if (largest > (1 << 24))
        qWarning("A mesh with %d elements in one list is shown inexactly: display indices are exact up to %d", largest,
                 1 << 24);
    const MeshBuffers buffers = createMeshBuffers(mesh);
    m_positions = buffers.positions;
    m_normals = buffers.normals;
    m_texCoords = buffers.texCoords;
    m_triangleVertexIndices = buffers.triangleVertexIndices;
    m_triangleTexCoordIndices = buffers.triangleTexCoordIndices;
    m_edgeVertexIndices = buffers.edgeVertexIndices;
    const CornerNormalBuffers corners =
        createCornerNormalBuffers(mesh.vertices, mesh.polygonVertexIndices, mesh.polygonStarts);
    m_customNormals = corners.customNormals;
    m_triangleCustomNormalIndices = corners.triangleCustomNormalIndices;

    // The placeholder is replaced here because the buffers are passed to the data object's
    // constructor.
    delete m_data;
    m_data = new VGLDataStandard(m_positions, m_normals, m_texCoords, m_triangleVertexIndices,
                                 m_triangleTexCoordIndices, m_edgeVertexIndices);
    m_data->setCustomNormals(m_customNormals);
    m_data->setTriangleCustomNormalIndices(m_triangleCustomNormalIndices);

    const int groups = mesh.polygroupNames.size();
    // Polygroup indices that do not match the polygons would be read out of range.
    if (groups > 1 && mesh.polygroupIndices.size() == polygonCount()) {
        m_hasPolygroupColors = true;
        m_colors = new VGLTexBufferColor(GeometryStack2::makeHuePalette(groups, meshBaseColor()));
        m_triangleColorIndices = new VGLBufferFloat(
            GeometryStack2::expandPolygonValuesToCorners(mesh.polygroupIndices, mesh.trianglePolygonIndices));
        m_data->setColors(m_colors);
        m_data->setTriangleColorIndices(m_triangleColorIndices);
    }
}

// Makes the shared context current first, because deleting the buffers releases GL objects. After
// an early exit of the constructor the buffer pointers are null and their deletes do nothing.
VGLSharedGeometry::~VGLSharedGeometry()
{
    if (m_context)
        m_context->makeCurrent();
    delete m_data;
    delete m_positions;
    delete m_normals;
    delete m_texCoords;
    delete m_customNormals;
    delete m_triangleVertexIndices;
    delete m_triangleTexCoordIndices;
    delete m_triangleCustomNormalIndices;
    delete m_edgeVertexIndices;
    delete m_colors;
    delete m_triangleColorIndices;
}

VGLData* VGLSharedGeometry::data()
{
    if (m_context)
        m_context->makeCurrent();
    return m_data;
}

} // namespace Velm
