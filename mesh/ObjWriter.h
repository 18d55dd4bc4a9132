#pragma once
// Writes the flat arrays of a polygon mesh as Wavefront OBJ text: "mtllib",
// "v", "vt", optionally "vn" (one normal per vertex, indexed like the
// vertices), then the faces with "g" and "usemtl" lines where the polygroup or
// material changes. Coordinates carry at most 6 decimals without trailing
// zeros and always a decimal point, whatever the C locale.
//
// Texture indices are written only when asked for and when there is one per
// corner. Runs on the calling thread and reports "Saving to obj file" through
// the progress notifier. Fails only when the file cannot be opened.

#include <QString>
#include <QTextStream>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

bool writeObjFile(const QString& path, const QVector<QVector3D>& vertices, const QVector<QVector2D>& texCoords,
                  const QVector<QVector3D>& normals, const QVector<int>& polygonVertexIndices,
                  const QVector<int>& polygonTexCoordIndices, const QVector<int>& polygonStarts,
                  const QVector<int>& polygonSizes, const QVector<int>& polygroupIndices,
                  const QVector<QString>& polygroupNames, const QVector<int>& materialIndices,
                  const QVector<QString>& materialNames, const QString& materialLibrary, bool writeTexCoords,
                  bool writeNormals, QString& errorMessage);

bool writeObjStream(QTextStream& stream, const QVector<QVector3D>& vertices, const QVector<QVector2D>& texCoords,
                    const QVector<QVector3D>& normals, const QVector<int>& polygonVertexIndices,
                    const QVector<int>& polygonTexCoordIndices, const QVector<int>& polygonStarts,
                    const QVector<int>& polygonSizes, const QVector<int>& polygroupIndices,
                    const QVector<QString>& polygroupNames, const QVector<int>& materialIndices,
                    const QVector<QString>& materialNames, const QString& materialLibrary, bool writeTexCoords,
                    bool writeNormals);
