#include "tests/support/TestMeshes.h"

#include "mesh/ObjReader.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

QString testDataFile(const QString& relativePath)
{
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
    mesh = GeometryStack2::GeomStackTriangulated(vertices, indices, sizes, starts, texCoords, texIndices, {}, groups,
                                                 groupNames, materials, materialNames, library);
    return true;
}

GeometryStack2::GeomStackTriangulated triangleListMesh(const QVector<QVector3D>& vertices,
                                                       const QVector<int>& triangles)
{
    const QVector<int> sizes(triangles.size() / 3, 3);
    QVector<int> starts;
    for (int i = 0; i <= sizes.size(); ++i)
        starts << 3 * i;
    return GeometryStack2::GeomStackTriangulated(vertices, triangles, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                 QString());
}

} // namespace testsupport
