/*
 * Loads both subtools from the host's files and writes the final base-mesh positions back. Each
 * mesh goes from file to record to arrays to triangulated mesh; the base mesh also passes through
 * the topology repair, with a second copy kept in the host's numbering. Failures collect in the
 * two error codes, and loading goes on with the next item. saveResult relies on the kept record
 * and the as-read copy having the same vertices in the same order.
 */
#include "exchange/PluginSharedDataZBrush.h"

#include "exchange/GoZMeshConversion.h"
#include "mesh/GoZMeshData.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <new>

namespace VelmPlugin {

PluginSharedDataZBrush::PluginSharedDataZBrush(QString basemeshPath, QString scanPath, QVector<bool> textureFlags)
{
    // The meshes and textures load independently: a base mesh that fails does not stop the scan or
    // the textures from being tried.
    loadBasemesh(basemeshPath + QStringLiteral(".GoZ"));
    loadScan(scanPath + QStringLiteral(".GoZ"));
    m_textureFlags = textureFlags;
    loadTextures(basemeshPath, scanPath, textureFlags);
}

PluginSharedDataZBrush::~PluginSharedDataZBrush() = default;

void PluginSharedDataZBrush::loadBasemesh(QString path)
{
    readGoZMesh(path, 0);
}

void PluginSharedDataZBrush::loadScan(QString path)
{
    readGoZMesh(path, 1);
}

void PluginSharedDataZBrush::readGoZMesh(const QString& path, int index)
{
    // A file near the format's 2 GiB limit may hold more than the mesh arrays can take.
    try {
        convertGoZMesh(path, index);
    } catch (const std::bad_alloc&) {
        // index + 1 turns index 0 into bit 1 and index 1 into bit 2, so two failures give 3. The
        // reset matters because memory may run out after the geometry was assigned.
        m_meshErrorCode |= index + 1;
        m_geometry[index].reset();
        qCritical().noquote() << QStringLiteral("Fatal error! Not enough memory for GoZ file: ") + path;
    }
}

void PluginSharedDataZBrush::convertGoZMesh(const QString& path, int index)
{
    auto record = std::make_unique<GoZMeshData>();
    if (!record->load(path.toUtf8().constData())) {
        m_meshErrorCode |= index + 1;
        qCritical().noquote() << QStringLiteral("Fatal error! Cannot read GoZ file: ") + path;
        return;
    }
    GoZMeshArrays mesh;
    QString message;
    if (!convertGoZRecord(*record, mesh, message)) {
        m_meshErrorCode |= index + 1;
        qCritical().noquote() << message + QStringLiteral(": ") + path;
        return;
    }

    if (index == 0) {
        // Built before the repair, which is handed the same arrays: the result must keep the
        // vertex numbering of the host's file.
        auto asRead = makeGoZMesh(mesh);
        BasemeshTopologyReport report;
        if (!repairBasemeshTopology(mesh, report, message)) {
            m_meshErrorCode |= 1;
            qCritical().noquote() << QStringLiteral("Mesh file is corrupted: ") + message + QStringLiteral(": ") + path;
            return;
        }
        // Members are assigned only once the repair has succeeded, so a rejected base mesh leaves
        // no record or result geometry behind.
        m_report = report;
        m_resultGeometry = std::move(asRead);
        m_basemeshRecord = std::move(record);
    } else {
        m_scanRecord = std::move(record);
    }
    m_vertexValues[index] = mesh.vertexValues;
    m_flaggedPolygons[index] = mesh.flaggedPolygons;
    m_geometry[index] = makeGoZMesh(mesh);
    // The identity transform makes the finish vertices start as the undeformed base mesh, in
    // geometry(0)'s numbering.
    if (index == 0)
        setVerticesWrapped(m_geometry[0]->vertices, QMatrix4x4());
}

void PluginSharedDataZBrush::loadTextures(const QString& basemeshPath, const QString& scanPath,
                                          const QVector<bool>& flags)
{
    const QString pattern = QStringLiteral("%1_TXTR.tif");
    if (flags.value(0, false)) {
        m_textureErrorCode = loadTexture(pattern.arg(basemeshPath), m_basemeshTexture, 1, 2);
    }
    if (flags.value(1, false)) {
        const int scanCode = loadTexture(pattern.arg(scanPath), m_scanTexture, 3, 4);
        // The scan's code fills in only when the base texture gave none: 2 and 3 leave 2, 0 and 3
        // give 3.
        if (m_textureErrorCode == 0)
            m_textureErrorCode = scanCode;
    }
}

int PluginSharedDataZBrush::loadTexture(const QString& path, QImage& image, int missingCode, int unreadableCode)
{
    if (!QFileInfo::exists(path)) {
        qDebug() << "Texture file does not exist" << path;
        return missingCode;
    }
    qDebug() << "Texture file" << path << "exist";
    // A FIFO or device under the texture's name would block the reader or never end.
    if (!QFileInfo(path).isFile()) {
        qDebug() << "Texture file" << path << "is corrupted or cannot be read";
        return unreadableCode;
    }
    // The format comes from the content, not the name.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    image = reader.read();
    if (image.isNull()) {
        qDebug() << "Texture file" << path << "is corrupted or cannot be read";
        return unreadableCode;
    }
    return 0;
}

bool PluginSharedDataZBrush::saveResult(QString path)
{
    if (!m_basemeshRecord || !m_resultGeometry) {
        qWarning() << "No base mesh to save";
        return false;
    }
    const QVector<QVector3D>& positions = m_resultGeometry->vertices;
    // The record's other chunks, such as its faces, refer to vertices by number, so a different
    // count could not be written back consistently.
    if (positions.size() != m_basemeshRecord->vertexCount) {
        qWarning().noquote() << QStringLiteral("Result has %1 vertices, the base mesh %2: not saved")
                                    .arg(positions.size())
                                    .arg(m_basemeshRecord->vertexCount);
        return false;
    }
    std::vector<float> vertices;
    // The record stores positions as a flat x, y, z sequence, so 2 vertices take 6 floats. The
    // size is widened before it is multiplied.
    vertices.reserve(3 * size_t(positions.size()));
    for (const QVector3D& p : positions) {
        // Checked while filling the local buffer, so a refusal leaves the record untouched.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) {
            qWarning() << "Result has a vertex position that is not a number: not saved";
            return false;
        }
        vertices.push_back(p.x());
        vertices.push_back(p.y());
        vertices.push_back(p.z());
    }
    // After the swap the local buffer holds the record's former positions, which is what lets a
    // failed save put them back without another copy. After a successful save the record keeps the
    // new ones.
    m_basemeshRecord->vertices.swap(vertices);
    const bool saved = m_basemeshRecord->save(path.toUtf8().constData());
    if (!saved) {
        // Keep the record as read, so a later save starts from the host's data again.
        m_basemeshRecord->vertices.swap(vertices);
    }
    return saved;
}

} // namespace VelmPlugin
