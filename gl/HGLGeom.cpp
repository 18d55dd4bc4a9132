/*
 * Presents one shared mesh with its own colours, selection and, if wanted, its own vertex
 * positions. The data object starts out with the shared geometry's buffers; setVertices() swaps in
 * private position and normal buffers, and resetVertices() swaps the shared ones back. Two
 * materials, surface and wireframe, are drawn through one renderer over that data. GL resources
 * are created, changed and deleted with the shared context made current first.
 */
#include "gl/HGLGeom.h"

#include "gl/VGLBufferIndex.h"
#include "gl/VGLDataStandard.h"
#include "gl/VGLImageTexture.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLMaterialWireframe.h"
#include "gl/VGLObjectRenderer.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/IndexUtils.h"
#include "mesh/MeshGeometry.h"

#include <QDebug>

namespace Velm {

HGLGeom::HGLGeom(VGLSharedGeometry* geometry, VGLSharedContext* context) : m_geometry(geometry), m_context(context)
{
    makeCurrent();
    const VGLData* shared = m_geometry->data();
    m_data = new VGLDataStandard(shared->positions(), nullptr, shared->texCoords(), shared->triangleVertexIndices(),
                                 shared->triangleTexCoordIndices(), shared->edgeVertexIndices());
    m_data->setCustomNormals(shared->customNormals());
    m_data->setTriangleCustomNormalIndices(shared->triangleCustomNormalIndices());
    m_data->setColors(shared->colors());
    m_data->setTriangleColorIndices(shared->triangleColorIndices());
    // Remembered so that resetVertices() can return to them after an override.
    m_sharedPositions = shared->positions();
    m_sharedCornerNormals = shared->customNormals();

    m_surface = new VGLMaterialCavity();
    if (m_geometry->hasTexture()) {
        m_surface->setCavityEnabled(isCavityWanted());
        m_surface->setTexture(m_geometry->texture()->texture());
    }
    m_wireframe = new VGLMaterialWireframe();
    m_renderer = new VGLObjectRenderer(m_data, m_surface, 0, true);
    // Added after the surface, the wireframe is the pass that setWireframeVisible() addresses as
    // 1.
    m_renderer->addPass(m_wireframe, 0, false);
}

HGLGeom::~HGLGeom()
{
    // The renderer goes first because it was built on the data and materials deleted after it. The
    // shared buffers are not deleted here, only the selection and override buffers made by this
    // object.
    makeCurrent();
    delete m_renderer;
    delete m_surface;
    delete m_wireframe;
    delete m_data;
    delete m_selectedTriangles;
    delete m_selectedEdges;
    delete m_overridePositions;
    delete m_overrideCornerNormals;
}

bool HGLGeom::makeCurrent() const
{
    return m_context && m_context->makeCurrent();
}

void HGLGeom::draw(const VGLRenderContext& context)
{
    m_renderer->draw(context);
}

bool HGLGeom::hasPass(int pass) const
{
    return pass == 1;
}

void HGLGeom::setColor(const QColor& color)
{
    m_surface->setColor(color);
}

void HGLGeom::setWireframeColor(const QColor& color)
{
    m_wireframe->setColor(color);
}

void HGLGeom::setWireframeVisible(bool visible)
{
    m_renderer->setPassVisible(1, visible);
}

bool HGLGeom::wireframeVisible() const
{
    return m_renderer->passVisible(1);
}

void HGLGeom::setOpacity(float opacity)
{
    makeCurrent();
    m_surface->setOpacity(opacity);
}

void HGLGeom::setModelMatrix(const QMatrix4x4& matrix)
{
    m_renderer->setModelMatrix(matrix);
}

// A texture switched on for a geometry that has none counts as untextured, so a lit surface keeps
// its cavity shading.
bool HGLGeom::isCavityWanted() const
{
    // Cavity shading only for lit, untextured surfaces.
    if (m_surface->textureEnabled() && m_geometry->hasTexture())
        return false;
    return m_surface->lightingEnabled();
}

void HGLGeom::setTextureEnabled(bool enabled)
{
    makeCurrent();
    m_surface->setTextureEnabled(enabled);
    // Decided after the switch above, because isCavityWanted() reads the material's new state.
    m_surface->setCavityEnabled(isCavityWanted());
}

void HGLGeom::setLightingEnabled(bool enabled)
{
    makeCurrent();
    m_surface->setLightingEnabled(enabled);
    m_surface->setCavityEnabled(isCavityWanted());
}

bool HGLGeom::textureEnabled() const
{
    return m_surface->textureEnabled();
}

bool HGLGeom::lightingEnabled() const
{
    return m_surface->lightingEnabled();
}

bool HGLGeom::updateTexture()
{
    if (!m_geometry->hasTexture()) {
        qWarning("HGLGeom::updateTexture: the geometry has no texture");
        return false;
    }
    makeCurrent();
    m_surface->setTexture(m_geometry->texture()->texture());
    return true;
}

// Detaches the index buffers from the data before deleting them, so the data is not left with
// dangling pointers. Callers make the context current beforehand.
void HGLGeom::deleteSelection()
{
    m_data->setSelectedTriangles(nullptr);
    m_data->setSelectedEdges(nullptr);
    delete m_selectedTriangles;
    delete m_selectedEdges;
    m_selectedTriangles = nullptr;
    m_selectedEdges = nullptr;
}

namespace {
// Inputs that do not match the mesh would index outside its buffers.
bool countMatches(const char* call, int given, int expected)
{
    if (given == expected)
        return true;
    qWarning("HGLGeom::%s: %d entries for a mesh that needs %d; ignored", call, given, expected);
    return false;
}
} // namespace

bool HGLGeom::setPolygonSelection(const QVector<bool>& polygonMask)
{
    // Checked before anything is deleted, so a refused mask leaves the previous selection in
    // place.
    if (!countMatches("setPolygonSelection", polygonMask.size(), m_geometry->polygonCount()))
        return false;
    makeCurrent();
    deleteSelection();
    // The same mask gives two index lists: the triangles of the selected polygons for filling, and
    // the polygons' own edges for outlines.
    m_selectedTriangles =
        new VGLBufferIndex(GeometryStack2::selectedTriangleCorners(polygonMask, m_geometry->trianglePolygonIndices()));
    m_selectedEdges = new VGLBufferIndex(GeometryStack2::selectedEdgeCorners(polygonMask, m_geometry->polygonStarts()));
    m_data->setSelectedTriangles(m_selectedTriangles);
    m_data->setSelectedEdges(m_selectedEdges);
    // Set even when no polygon in the mask is true; only clearPolygonSelection() resets it.
    m_hasPolygonSelection = true;
    return true;
}

void HGLGeom::clearPolygonSelection()
{
    makeCurrent();
    deleteSelection();
    m_hasPolygonSelection = false;
}

// Shows other positions for the same topology. The first call creates and fills the private
// buffers; later calls try to rewrite just the changed ranges and fall back to a full upload when
// that is declined. A false result leaves the displayed positions as they were.
bool HGLGeom::setVertices(const QVector<QVector3D>& vertices)
{
    if (!countMatches("setVertices", vertices.size(), m_geometry->vertexCount()))
        return false;
    if (m_overridePositions) {
        if (!makeCurrent())
            return false;
        if (writeMovedVertices(vertices)) {
            m_overrideVertices = vertices;
            return true;
        }
    }
    // Worked out before the context is needed, and from the new positions, so that shading follows
    // the moved surface.
    const QVector<QVector3D> cornerNormals =
        GeometryStack2::computeCornerNormals(vertices, m_geometry->polygonVertexIndices(), m_geometry->polygonStarts());
    if (!makeCurrent())
        return false;
    // The buffers can be reused on later calls because the count check above ties their size to
    // the mesh.
    if (!m_overridePositions) {
        m_overridePositions = new VGLTexBufferVector3D(vertices.size());
        m_overrideCornerNormals = new VGLTexBufferVector3D(cornerNormals.size());
    }
    m_overridePositions->setData(vertices);
    m_overrideCornerNormals->setData(cornerNormals);
    // The baseline the next call is compared with; it must match what the position buffer holds.
    m_overrideVertices = vertices;
    m_data->setPositions(m_overridePositions);
    m_data->setCustomNormals(m_overrideCornerNormals);
    return true;
}

// Updates only what differs from the last uploaded positions. It returns false before writing
// anything when a full upload should be done instead, and requires existing override buffers and a
// current context.
bool HGLGeom::writeMovedVertices(const QVector<QVector3D>& vertices)
{
    const int vertexCount = vertices.size();
    if (m_overrideVertices.size() != vertexCount)
        return false;
    // QVector copies share their storage until one is modified, so equal pointers mean equal
    // contents and nothing to upload.
    if (vertices.constData() == m_overrideVertices.constData())
        return true;
    QVector<bool> moved(vertexCount, false);
    int movedCount = 0;
    for (int v = 0; v < vertexCount; ++v) {
        moved[v] = vertices[v] != m_overrideVertices[v];
        movedCount += moved[v];
    }
    // Beyond half, one full upload replaces many small ones. Of 10 vertices, 5 moved are still
    // patched, while 6 moved cause the full path.
    if (movedCount > vertexCount / 2)
        return false;
    // Each run of consecutive moved vertices, then each run of consecutive polygons
    // that use one, as one range.
    for (int v = 0; v < vertexCount;) {
        if (!moved[v]) {
            ++v;
            continue;
        }
        int end = v + 1;
        while (end < vertexCount && moved[end])
            ++end;
        // With vertices 1, 2 and 4 moved, this runs twice: two entries from 1, then one entry from
        // 4.
        m_overridePositions->setRange(v, vertices.constData() + v, end - v);
        v = end;
    }
    const QVector<int> corners = m_geometry->polygonVertexIndices();
    const QVector<int> starts = m_geometry->polygonStarts();
    const int polygonCount = m_geometry->polygonCount();
    const auto usesMoved = [&](int p) {
        // starts holds one entry more than there are polygons, so starts[p + 1] is valid for the
        // last polygon too.
        for (int c = starts[p]; c < starts[p + 1]; ++c)
            if (moved[corners[c]])
                return true;
        return false;
    };
    for (int p = 0; p < polygonCount;) {
        if (!usesMoved(p)) {
            ++p;
            continue;
        }
        int end = p + 1;
        while (end < polygonCount && usesMoved(end))
            ++end;
        // Normals are stored per polygon corner, so the range begins at starts[p]. With starts 0,
        // 4, 8, 11 and polygons 1 and 2 affected, the seven normals from corner 4 on are replaced.
        // Skipping the other polygons relies on a corner's normal depending only on its own
        // polygon's vertices.
        m_overrideCornerNormals->setRange(starts[p],
                                          GeometryStack2::computeCornerNormals(vertices, corners, starts, p, end));
        p = end;
    }
    return true;
}

void HGLGeom::resetVertices()
{
    makeCurrent();
    // The shared buffers are put back before the private ones are deleted, so the data does not
    // refer to freed buffers. With the pointers null again, the next setVertices() takes the full
    // path.
    m_data->setPositions(m_sharedPositions);
    m_data->setCustomNormals(m_sharedCornerNormals);
    delete m_overridePositions;
    delete m_overrideCornerNormals;
    m_overridePositions = nullptr;
    m_overrideCornerNormals = nullptr;
    m_overrideVertices.clear();
}

void HGLGeom::setPolygroupColorsEnabled(bool on)
{
    makeCurrent();
    // The request is stored as given, while the material gets it only if the geometry has
    // polygroup colours.
    m_polygroupColorsEnabled = on;
    m_surface->setIndexColorEnabled(on && m_geometry->hasPolygroupColors());
}

} // namespace Velm
