/*
 * Ties a buffers part and a materials part together into one drawable mesh. The constructor wraps
 * the buffers in a data object and sets up a renderer with three passes over it; drawing, the
 * model matrix and visibility are then forwarded to that renderer. Vertex changes write into the
 * borrowed buffers, while a polygon selection is a pair of index buffers owned here and attached
 * to the data object. The data object must therefore outlive the renderer and the selection's
 * attachment.
 */
#include "gl/VGLMesh.h"

#include "gl/VGLBufferFloat.h"
#include "gl/VGLBufferIndex.h"
#include "gl/VGLDataStandard.h"
#include "gl/VGLMeshBuffers.h"
#include "gl/VGLMeshMaterials.h"
#include "gl/VGLObjectRenderer.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/MeshGeometry.h"

#include <QtDebug>

namespace Velm {
namespace VGLMesh {

namespace {

// Returns true only for equal lengths; otherwise it logs the calling method and both numbers, so
// callers can simply return false.
bool lengthMatches(const char* call, int given, int expected)
{
    if (given == expected)
        return true;
    qWarning("VGLMesh::Mesh::%s: %d entries for a mesh that needs %d; ignored", call, given, expected);
    return false;
}

} // namespace

// Both parts must be non-null, since they are read at once. The buffer and material pointers are
// fetched only here, so a part that later answered with other ones would not be noticed.
Mesh::Mesh(BuffersAbstract* buffers, MaterialsAbstract* materials)
    : m_buffers(buffers), m_materials(materials),
      m_data(new VGLDataStandard(buffers->positions(), buffers->normals(), buffers->texCoords(),
                                 buffers->triangleVertexIndices(), buffers->triangleTexCoordIndices(),
                                 buffers->edgeVertexIndices()))
{
    // The face constant names the side that is left out: the front material skips back faces and
    // the back material skips front faces. The order of these calls gives the pass numbers 0, 1
    // and 2 that the visibility methods use, so reordering them would switch the wrong pass.
    m_renderer = new VGLObjectRenderer(m_data, materials->frontMaterial(), GL_BACK, true);
    m_renderer->addPass(materials->backMaterial(), GL_FRONT, true);
    m_renderer->addPass(materials->wireframeMaterial(), 0, false);
}

Mesh::~Mesh()
{
    // The renderer goes first because it works on the data object. deleteSelection still calls
    // into the data object, which is why that is deleted last.
    delete m_renderer;
    deleteSelection();
    delete m_data;
}

void Mesh::draw(const VGLRenderContext& context)
{
    m_renderer->draw(context);
}

void Mesh::setModelMatrix(const QMatrix4x4& matrix)
{
    m_modelMatrix = matrix;
    m_renderer->setModelMatrix(matrix);
}

void Mesh::setFrontVisible(bool visible)
{
    m_renderer->setPassVisible(0, visible);
}

bool Mesh::frontVisible() const
{
    return m_renderer->passVisible(0);
}

void Mesh::setBackVisible(bool visible)
{
    m_renderer->setPassVisible(1, visible);
}

bool Mesh::backVisible() const
{
    return m_renderer->passVisible(1);
}

void Mesh::setWireframeVisible(bool visible)
{
    m_renderer->setPassVisible(2, visible);
}

bool Mesh::wireframeVisible() const
{
    return m_renderer->passVisible(2);
}

bool Mesh::setVertices(const QVector<QVector3D>& positions, const QVector<QVector3D>& normals)
{
    VGLTexBufferVector3D* p = m_buffers->positions();
    VGLTexBufferVector3D* n = m_buffers->normals();
    // A buffers part may answer null for a buffer. Both lengths are checked before anything is
    // written, so a mismatch leaves the mesh as it was.
    if (!p || !n || !lengthMatches("setVertices", positions.size(), p->count())
        || !lengthMatches("setVertices", normals.size(), n->count()))
        return false;
    return p->setData(positions) && n->setData(normals);
}

bool Mesh::setPolygonSelection(const QVector<bool>& mask, const QVector<int>& trianglePolygonIndices,
                               const QVector<int>& polygonStarts)
{
    // The lists must describe this mesh, or the selection would draw corners
    // outside the buffers.
    VGLBufferFloat* corners = m_buffers->triangleVertexIndices();
    VGLBufferFloat* edges = m_buffers->edgeVertexIndices();
    // The starts list has one entry more than there are polygons. A triangle and a quad have
    // starts 0, 3, 7: two polygons, 2 * 7 = 14 edge entries and, with three triangles, 9 corners.
    // An empty list counts as no polygons.
    const int polygonCount = qMax(0, polygonStarts.size() - 1);
    if (!corners || !edges || !lengthMatches("setPolygonSelection", mask.size(), polygonCount)
        || !lengthMatches("setPolygonSelection", 3 * trianglePolygonIndices.size(), corners->count())
        || !lengthMatches("setPolygonSelection", polygonStarts.isEmpty() ? 0 : 2 * polygonStarts.last(),
                          edges->count()))
        return false;
    for (int p : trianglePolygonIndices) {
        if (p < 0 || p >= polygonCount)
            return lengthMatches("setPolygonSelection", p, polygonCount);
    }
    // The former selection is detached and freed first, as the pointers to it are overwritten
    // next.
    deleteSelection();
    m_selectedTriangles = new VGLBufferIndex(GeometryStack2::selectedTriangleCorners(mask, trianglePolygonIndices));
    m_selectedEdges = new VGLBufferIndex(GeometryStack2::selectedEdgeCorners(mask, polygonStarts));
    m_data->setSelectedTriangles(m_selectedTriangles);
    m_data->setSelectedEdges(m_selectedEdges);
    // Set for an accepted mask even if it flags no polygon, so it tells that a selection is in
    // force, not that something is selected.
    m_hasPolygonSelection = true;
    return true;
}

void Mesh::clearPolygonSelection()
{
    deleteSelection();
    m_hasPolygonSelection = false;
}

void Mesh::deleteSelection()
{
    // Detached before deletion so that the data object never refers to a freed buffer. The
    // pointers end up null, which makes a repeated call harmless, such as the destructor's after
    // clearPolygonSelection.
    m_data->setSelectedTriangles(nullptr);
    m_data->setSelectedEdges(nullptr);
    delete m_selectedTriangles;
    delete m_selectedEdges;
    m_selectedTriangles = nullptr;
    m_selectedEdges = nullptr;
}

} // namespace VGLMesh
} // namespace Velm
