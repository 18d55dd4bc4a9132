// The scene data over the host's GoZ exchange files. The constructor loads everything:
// both meshes from "<stem>.GoZ" (the base mesh checked and, when needed, repaired with a
// report for the repair page), and the texture "<stem>_TXTR.tif" of every subtool whose
// flag is set, through Qt's image plugins. The base mesh's GoZ record is kept so that
// saveResult writes the result positions back with every other chunk as read.
//
// Failures are values, not exceptions: meshErrorCode() has bit 1 (base mesh) and bit 2
// (scan) for a mesh that could not be read or is corrupted, and that subtool keeps a null
// geometry; textureErrorCode() is 1/2 for a missing/unreadable base texture and 3/4 for
// the scan's (when both fail, the base mesh's code is kept; the log names both).
// GUI thread only.
#pragma once

#include "exchange/BasemeshTopologyRepair.h"
#include "exchange/PluginSharedData.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <memory>

class GoZMeshData;

namespace VelmPlugin {

class PluginSharedDataZBrush : public PluginSharedData
{
    Q_OBJECT

public:
    // Stems are the exchange folder followed by the subtool name, without extension;
    // textureFlags[0] belongs to the base mesh, [1] to the scan (missing entries: unset).
    PluginSharedDataZBrush(QString basemeshPath, QString scanPath, QVector<bool> textureFlags);
    ~PluginSharedDataZBrush() override;

    // Refuses (false, nothing written) without a base record, when the result geometry's
    // vertex count differs from the record's, or when a position is not finite. The host's
    // file is replaced only by a completely written file.
    bool saveResult(QString path) override;
    void loadBasemesh(QString path) override;
    void loadScan(QString path) override;

    int meshErrorCode() const { return m_meshErrorCode; }
    int textureErrorCode() const { return m_textureErrorCode; }
    bool isBasemeshManifold() const { return !m_report.repaired; }
    QImage basemeshTexture() const { return m_basemeshTexture; }
    QImage scanTexture() const { return m_scanTexture; }
    void setBasemeshTexture(QImage image) { m_basemeshTexture = image; }

    QVector<QVector3D> singularVertices() const { return m_report.singularVertices; }
    QVector<QVector3D> isolatedVertices() const { return m_report.isolatedVertices; }
    QVector<QVector3D> nonManifoldEdges() const { return m_report.nonManifoldEdges; }
    QVector<QVector3D> invalidPolygonEdges() const { return m_report.invalidPolygonEdges; }
    int invalidPolygonCount() const { return m_report.invalidPolygonCount; }
    // Per vertex as read, its vertex in geometry(0); -1 for none; empty without a repair.
    QVector<int> repairedVertexOfVertex() const { return m_report.repairedVertexOfVertex; }

private:
    void readGoZMesh(const QString& path, int index);
    void convertGoZMesh(const QString& path, int index);
    void loadTextures(const QString& basemeshPath, const QString& scanPath, const QVector<bool>& flags);
    // Texture error code of one subtool, 0 when loaded or not asked for.
    int loadTexture(const QString& path, QImage& image, int missingCode, int unreadableCode);

    std::unique_ptr<GoZMeshData> m_basemeshRecord;
    std::unique_ptr<GoZMeshData> m_scanRecord;
    QImage m_basemeshTexture;
    QImage m_scanTexture;
    int m_meshErrorCode = 0;
    int m_textureErrorCode = 0;
    QVector<bool> m_textureFlags;
    BasemeshTopologyReport m_report;
};

} // namespace VelmPlugin
