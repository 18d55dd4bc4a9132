#pragma once
// Sequential reader of Wavefront OBJ text into the flat arrays of the polygon
// mesh. Understood: "v", "vt", "f" (corners v, v/vt, v/vt/vn, v//vn; negative
// indices count from the end of the whole file's list), "g", "usemtl" and
// "mtllib"; normals and every other line are ignored. Texture indices must be
// given on every corner of every face or on none: a file that mixes them
// fails, as both corner arrays are walked with the same polygon starts.
// Coordinates that are not finite numbers are refused.
//
// The file is cut into lines and every line goes through the line parser the
// parallel import uses (isObjLineEnd and ObjLineParser in mesh/ObjTextUtils.h),
// so both give the same mesh for any file: lines end at LF, CR LF, LF CR or a
// lone CR, the file is UTF-8 text (a byte-order mark is skipped; UTF-16 and
// UTF-32 with their mark are decoded first), an empty file is an empty mesh.
// Only regular files are read; a FIFO or a directory is refused at once.
//
// The reader appends to the arrays it is given and does not check that
// indices lie within the lists (the mesh validates them after loading). On
// failure it answers false with the message set; the arrays keep what was
// appended before the error. Line numbers in messages count from 0. Runs on
// the calling thread; with `progress` it reports "Loading obj file" from 0 to
// 100 through the progress notifier and always finishes the progress it
// started.

#include <QString>
#include <QTextStream>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

bool readObjFile(const QString& path, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                 QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices, QVector<int>& polygonStarts,
                 QVector<int>& polygonSizes, QVector<int>& polygroupIndices, QVector<QString>& polygroupNames,
                 QVector<int>& materialIndices, QVector<QString>& materialNames, QString& materialLibrary,
                 QString& errorMessage, bool progress);

// Reads the whole stream from its start, as the UTF-8 form of its text.
bool readObjStream(QTextStream& stream, QVector<QVector3D>& vertices, QVector<QVector2D>& texCoords,
                   QVector<int>& polygonVertexIndices, QVector<int>& polygonTexCoordIndices,
                   QVector<int>& polygonStarts, QVector<int>& polygonSizes, QVector<int>& polygroupIndices,
                   QVector<QString>& polygroupNames, QVector<int>& materialIndices, QVector<QString>& materialNames,
                   QString& materialLibrary, QString& errorMessage, bool progress);
