/*
 * Turns a GoZ record into a triangulated mesh and back. read() loads into a local record, checks
 * it, builds vertices, values and face lists from it, and replaces the members only at the end.
 * write() then depends on what read() kept: it puts the geometry's current positions into the
 * stored record and saves that record, so a read must have succeeded first.
 */
#include "mesh/ModelFileReaderZBrush.h"

#include <QDebug>

namespace VelmPlugin {

namespace {

constexpr float kFlagBelow = 65000.0f;

} // namespace

ModelFileReaderZBrush::ModelFileReaderZBrush(const QString& path)
    : ModelFileReader(path), m_record(std::make_unique<GoZMeshData>())
{
    // Inside a constructor the virtual call reaches this class's own read(), whatever a further
    // subclass overrides.
    read(path);
}

ModelFileReaderZBrush::~ModelFileReaderZBrush() = default;

GeometryStack2::GeomStackTriangulated* ModelFileReaderZBrush::geometry()
{
    // Only read() sets the geometry, always as a triangulated mesh.
    return static_cast<GeometryStack2::GeomStackTriangulated*>(m_geometry.get());
}

int ModelFileReaderZBrush::read(QString path)
{
    auto record = std::make_unique<GoZMeshData>();
    // The load checks that every face index and every array fits the counts;
    // the conversion below walks four slots per face and one mask per vertex.
    const bool convertible = record->load(path.toUtf8().constData())
                             && (record->faceTag == 0 || goZIndicesPerFace(record->faceTag) == 4)
                             && (record->vertexCount == 0 || !record->values30002.empty());
    if (!convertible) {
        qDebug("Fatal error:\nCannot read GoZ file...");
        return -1;
    }

    const int vertexCount = record->vertexCount;
    QVector<QVector3D> vertices;
    QVector<float> values;
    vertices.reserve(vertexCount);
    values.reserve(vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
        vertices.append(QVector3D(record->vertices[3 * i], record->vertices[3 * i + 1], record->vertices[3 * i + 2]));
        values.append(float(record->values30002[i]));
    }

    QVector<int> corners;
    QVector<int> sizes;
    // Starts with 0 and gains the running corner total after each face, so faces of 4 and 3
    // corners give 0, 4, 7.
    QVector<int> starts{0};
    QVector<bool> flags;
    corners.reserve(4 * record->faceCount);
    sizes.reserve(record->faceCount);
    starts.reserve(record->faceCount + 1);
    flags.reserve(record->faceCount);
    for (int f = 0; f < record->faceCount; ++f) {
        int size = 0;
        bool flagged = false;
        for (int slot = 0; slot < 4; ++slot) {
            const int32_t index = record->faces[4 * size_t(f) + slot];
            // A negative slot holds no corner: slots 5, 6, 7, -1 append three corners and give
            // size 3.
            if (index < 0)
                continue;
            corners.append(index);
            ++size;
            flagged = flagged || values[index] < kFlagBelow;
        }
        sizes.append(size);
        starts.append(corners.size());
        flags.append(flagged);
    }

    m_geometry = std::make_unique<GeometryStack2::GeomStackTriangulated>(
        vertices, corners, sizes, starts, QVector<QVector2D>(), QVector<int>(), QVector<QVector3D>(), QVector<int>(),
        QVector<QString>(), QVector<int>(), QVector<QString>(), QString());
    m_vertexValues = values;
    m_faceFlags = flags;
    m_record = std::move(record);
    return 0;
}

int ModelFileReaderZBrush::write(QString path)
{
    // The record's mask has one entry per vertex, so positions of another count would not match
    // it.
    if (!m_record || !m_geometry || m_geometry->vertices.size() != m_record->vertexCount)
        return -1;
    std::vector<float> positions;
    positions.reserve(3 * size_t(m_geometry->vertices.size()));
    for (const QVector3D& v : qAsConst(m_geometry->vertices))
        positions.insert(positions.end(), {v.x(), v.y(), v.z()});
    // The record takes the new positions before the save, and keeps them even when the save fails.
    m_record->vertices.swap(positions);
    return m_record->save(path.toUtf8().constData()) ? 0 : -1;
}

} // namespace VelmPlugin
