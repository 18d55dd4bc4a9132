/*
 * Keeps the scene of the run and hands it out through getters, while the slots replace parts of
 * it. Mesh getters return bare pointers that this object goes on owning; list getters return
 * values, so changing a returned list leaves the scene as it was. The finish vertices have two
 * writers: one maps its points and records the transform, the other stores them as given.
 */
#include "exchange/PluginSharedData.h"

#include "mesh/MeshGeometry.h"

#include <QDebug>

namespace VelmPlugin {

PluginSharedData::PluginSharedData() = default;

PluginSharedData::~PluginSharedData() = default;

GeometryStack2::GeomStackTriangulated* PluginSharedData::geometry(int index) const
{
    // The index must be 0 or 1, as it goes straight into a two-element array; the assertion tests
    // it only in builds that keep assertions.
    Q_ASSERT(index == 0 || index == 1);
    return m_geometry[index].get();
}

GeometryStack2::GeomStackTriangulated* PluginSharedData::resultGeometry() const
{
    return m_resultGeometry.get();
}

QVector<float> PluginSharedData::vertexValues(int index) const
{
    Q_ASSERT(index == 0 || index == 1);
    return m_vertexValues[index];
}

QVector<bool> PluginSharedData::flaggedPolygons(int index) const
{
    Q_ASSERT(index == 0 || index == 1);
    return m_flaggedPolygons[index];
}

QVector<Velm::VPointOnTriangle> PluginSharedData::selectedPointsFloating() const
{
    return m_selectedPointsFloating;
}

QVector<Velm::VPointOnTriangle> PluginSharedData::selectedPointsFixed() const
{
    return m_selectedPointsFixed;
}

QVector<QVector3D> PluginSharedData::finishVertices() const
{
    return m_finishVertices;
}

QMatrix4x4 PluginSharedData::transform() const
{
    return m_transform;
}

void PluginSharedData::setVertices(QVector<QVector3D> points, int index)
{
    Q_ASSERT(index == 0 || index == 1);
    GeometryStack2::GeomStackTriangulated* mesh = m_geometry[index].get();
    // Positions of another length would leave the polygons pointing past the vertices.
    if (!mesh || points.size() != mesh->vertexCount()) {
        qWarning() << "Vertex positions refused: count does not match the mesh";
        return;
    }
    mesh->vertices = points;
}

void PluginSharedData::setOriginalVertices(QVector<QVector3D> points)
{
    // Stored as given: saveResult refuses a count that differs from the host's file, so a
    // wrong result is reported instead of silently writing the positions as read.
    if (m_resultGeometry)
        m_resultGeometry->vertices = points;
}

void PluginSharedData::setVerticesWrapped(QVector<QVector3D> points, QMatrix4x4 transform)
{
    // Stored together with the positions it produced, so that transform() and finishVertices()
    // belong to the same state.
    m_transform = transform;
    m_finishVertices = GeometryStack2::transformPoints(transform, points);
}

void PluginSharedData::setFinishVertices(QVector<QVector3D> points)
{
    // Expects points that are already mapped: m_transform is neither applied nor changed here.
    m_finishVertices = points;
}

void PluginSharedData::setSelectedPointsFloating(QVector<Velm::VPointOnTriangle> points)
{
    m_selectedPointsFloating = points;
}

void PluginSharedData::setSelectedPointsFixed(QVector<Velm::VPointOnTriangle> points)
{
    m_selectedPointsFixed = points;
}

} // namespace VelmPlugin
