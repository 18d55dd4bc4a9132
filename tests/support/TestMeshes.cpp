/*
 * Builds test meshes by two routes, from an OBJ file on disk or from arrays in memory, and can
 * double a GoZ record in place. An absent file travels as an empty path from the lookup into the
 * loader, which turns it into false, so the two calls chain without a check between them. The
 * functions share no state.
 */
#include "tests/support/TestMeshes.h"

#include "mesh/ObjReader.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <vector>

namespace testsupport {

QString testDataFile(const QString& relativePath)
{
    // The macro must expand to a string literal, as QStringLiteral demands; a folder at that path
    // also counts as existing.
    const QFileInfo file(QDir(QStringLiteral(ORLIM_TESTDATA_DIR)), relativePath);
    return file.exists() ? file.absoluteFilePath() : QString();
}

bool loadObjMesh(const QString& path, GeometryStack2::GeomStackTriangulated& mesh)
{
    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<int> indices, texIndices, starts, sizes, groups, materials;
    QVector<QString> groupNames, materialNames;
    QString library, error;
    if (path.isEmpty()
        || !readObjFile(path, vertices, texCoords, indices, texIndices, starts, sizes, groups, groupNames, materials,
                        materialNames, library, error, false))
        return false;
    // Sizes go before starts here but after them in the reader call; both are QVector<int>, so a
    // swap would still compile.
    mesh = GeometryStack2::GeomStackTriangulated(vertices, indices, sizes, starts, texCoords, texIndices, {}, groups,
                                                 groupNames, materials, materialNames, library);
    return true;
}

GeometryStack2::GeomStackTriangulated triangleListMesh(const QVector<QVector3D>& vertices,
                                                       const QVector<int>& triangles)
{
    // Two triangles give sizes 3, 3 and starts 0, 3, 6, the last being the closing offset.
    const QVector<int> sizes(triangles.size() / 3, 3);
    QVector<int> starts;
    for (int i = 0; i <= sizes.size(); ++i)
        starts << 3 * i;
    return GeometryStack2::GeomStackTriangulated(vertices, triangles, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                 QString());
}

namespace {

template <typename T>
void appendCopyOfItself(std::vector<T>& values)
{
    // Fixed before the loop, since size() grows with each push_back; an empty vector stays empty.
    const std::size_t n = values.size();
    values.reserve(2 * n); // the copies read from the vector they are appended to
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(values[i]);
}

} // namespace

void appendMovedCopy(GoZMeshData& record, const QVector3D& offset)
{
    const int n = record.vertexCount;
    const std::size_t cornerSlots = record.faces.size();
    appendCopyOfItself(record.vertices);
    // Slots 3n to 6n - 1 hold the copy's coordinates: with n = 4, slot 13 is a y, as 13 % 3 = 1.
    for (int i = 3 * n; i < 6 * n; ++i)
        record.vertices[std::size_t(i)] += offset[i % 3];
    appendCopyOfItself(record.faces);
    // Negative entries name no vertex and stay as they are; with n = 4, corner 2 becomes 6.
    for (std::size_t i = cornerSlots; i < 2 * cornerSlots; ++i)
        if (record.faces[i] >= 0)
            record.faces[i] += n;
    appendCopyOfItself(record.uvs);
    appendCopyOfItself(record.values30002);
    appendCopyOfItself(record.data35001);
    appendCopyOfItself(record.polygroups);
    record.vertexCount = 2 * n;
    record.faceCount *= 2;
}

} // namespace testsupport
