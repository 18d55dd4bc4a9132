#pragma once
// Reads a GoZ file into a triangulated mesh, with the file's per-vertex mask
// (chunk 30002) as vertex values and a flag on every face that touches a
// vertex whose value is below 65000. Keeps the file's record so that write()
// saves new vertex positions with every other chunk as read, those the record
// does not interpret included.
//
// The constructor reads the path; a failed read shows only as a null
// geometry. read() accepts files with four-slot faces (20001, 20002) and a
// mask for every vertex; other files, like damaged ones, answer -1 and leave
// the geometry, the lists and the record as they were. Texture coordinates
// are not converted: the mesh has none, and no texture indices either.

#include "mesh/GeomStackTriangulated.h"
#include "mesh/GoZMeshData.h"
#include "mesh/ModelFileReader.h"

#include <memory>

namespace VelmPlugin {

class ModelFileReaderZBrush : public ModelFileReader
{
public:
    explicit ModelFileReaderZBrush(const QString& path);
    ~ModelFileReaderZBrush() override;

    GeometryStack2::GeomStackTriangulated* geometry() override;
    // Replaces the geometry, the lists and the record on success.
    int read(QString path) override;
    // -1 without a geometry, when the geometry no longer has the record's
    // vertex count, or when the save fails (the target is then untouched).
    int write(QString path) override;

    QVector<float> vertexValues() const { return m_vertexValues; }
    QVector<bool> faceFlags() const { return m_faceFlags; }

private:
    std::unique_ptr<GoZMeshData> m_record;
};

} // namespace VelmPlugin
