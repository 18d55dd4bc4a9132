// The scene of one run: the base mesh (subtool 0) and the scan (subtool 1) handed over by
// the host, a second copy of the base mesh exactly as read that receives the final
// positions, the host's per-vertex values and per-polygon flags, the two lists of
// corresponding points, and the latest deformed base-mesh positions with the transform
// they were produced under.
//
// Abstract: a file-format implementation loads the meshes and writes the result
// (PluginSharedDataZBrush). Owns its three meshes; they stay null until loaded, and a
// subtool that failed to load keeps a null mesh. Pages change it only through the slots.
// GUI thread only: every connection to the slots is a direct one.
#pragma once

#include "mesh/GeomStackTriangulated.h"
#include "mesh/VPointOnTriangle.h"

#include <QMatrix4x4>
#include <QObject>
#include <QVector3D>
#include <QVector>

#include <memory>

namespace VelmPlugin {

class PluginSharedData : public QObject
{
    Q_OBJECT

public:
    PluginSharedData();
    ~PluginSharedData() override;

    // Writes the result geometry's positions to path in the host's format; false when
    // nothing or not everything could be written (the host's file then stays as it was).
    virtual bool saveResult(QString path) = 0;
    virtual void loadBasemesh(QString path) = 0;
    virtual void loadScan(QString path) = 0;

    // index 0 the base mesh as the pages use it (repaired when needed), 1 the scan.
    GeometryStack2::GeomStackTriangulated* geometry(int index) const;
    // The base mesh as read, in the numbering of the host's file.
    GeometryStack2::GeomStackTriangulated* resultGeometry() const;
    // One value per vertex of the mesh as read.
    QVector<float> vertexValues(int index) const;
    // One flag per polygon of geometry(index): polygons the host flagged (masked).
    QVector<bool> flaggedPolygons(int index) const;
    QVector<Velm::VPointOnTriangle> selectedPointsFloating() const;
    QVector<Velm::VPointOnTriangle> selectedPointsFixed() const;
    // Latest deformed positions in geometry(0)'s numbering, already mapped by transform().
    QVector<QVector3D> finishVertices() const;
    QMatrix4x4 transform() const;

public slots:
    void setVertices(QVector<QVector3D> points, int index = 0);
    void setOriginalVertices(QVector<QVector3D> points);
    void setVerticesWrapped(QVector<QVector3D> points, QMatrix4x4 transform);
    void setFinishVertices(QVector<QVector3D> points);
    void setSelectedPointsFloating(QVector<Velm::VPointOnTriangle> points);
    void setSelectedPointsFixed(QVector<Velm::VPointOnTriangle> points);

signals:
    // Emitted by the point page on this object once both point lists are stored.
    void selectedPointsChanged();

protected:
    std::unique_ptr<GeometryStack2::GeomStackTriangulated> m_geometry[2];
    std::unique_ptr<GeometryStack2::GeomStackTriangulated> m_resultGeometry;
    QVector<float> m_vertexValues[2];
    QVector<bool> m_flaggedPolygons[2];
    QVector<Velm::VPointOnTriangle> m_selectedPointsFloating;
    QVector<Velm::VPointOnTriangle> m_selectedPointsFixed;
    QVector<QVector3D> m_finishVertices;
    QMatrix4x4 m_transform;
};

} // namespace VelmPlugin
