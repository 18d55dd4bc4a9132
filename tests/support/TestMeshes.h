// Meshes shared by tests and benchmarks: the shared test data folder, OBJ files read
// into the project's mesh type, a mesh made from a triangle list and a GoZ record made
// two components. Failures are
// values (false, or an empty path when the data is absent), so a caller skips instead
// of failing. Any thread.
#pragma once

#include "mesh/GeomStackTriangulated.h"
#include "mesh/GoZMeshData.h"

#include <QString>
#include <QVector3D>
#include <QVector>

namespace testsupport {

// The absolute path of a file below the shared test data folder; empty when it does not
// exist there.
QString testDataFile(const QString& relativePath);

// Reads an OBJ file into a fan-triangulated mesh with its texture coordinates, groups
// and materials; false (mesh untouched) when it cannot be read.
bool loadObjMesh(const QString& path, GeometryStack2::GeomStackTriangulated& mesh);

// A mesh of triangles only: vertices and three corner indices per triangle, no texture
// coordinates, groups or materials.
GeometryStack2::GeomStackTriangulated triangleListMesh(const QVector<QVector3D>& vertices,
                                                       const QVector<int>& triangles);

// Makes the record's mesh two components: a copy of every vertex moved by offset follows
// the vertices, and a copy of every face on the copied vertices, with its texture
// coordinates and per-vertex and per-face values, follows the faces.
void appendMovedCopy(GoZMeshData& record, const QVector3D& offset);

} // namespace testsupport
