// Turns the record of one host GoZ file into the arrays of a polygon mesh, with the host's
// per-vertex mask values and a flag per polygon the host masked.
//
// Faces are read in their stored layout (four slots for 20001/20002, three for 20003;
// a negative slot is an absent corner), texture coordinates likewise (eight or six floats
// per face, one pair per slot). Polygroup p of chunk 40001 becomes index p - 1 with the
// name "p - 1". Without chunk 30002 no vertex is masked (every value 65535); without
// chunk 40001 every polygon has polygroup -1; without texture coordinates the mesh has
// neither coordinates nor texture indices. Every polygon gets material 0.
//
// The record is validated first: arrays that disagree with the counts, a face index at or
// beyond the vertex count, an unknown layout or a corner without a texture coordinate
// make the conversion answer false with a message, the output untouched; so do a vertex
// that is not a finite position and a mesh without any polygon of three or more corners.
// Pure function; callable from any thread.
#pragma once

#include "mesh/GeomStackTriangulated.h"

#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <memory>

class GoZMeshData;

struct GoZMeshArrays
{
    QVector<QVector3D> vertices;
    QVector<int> polygonVertexIndices;
    QVector<int> polygonSizes;
    QVector<int> polygonStarts;
    QVector<QVector2D> texCoords;
    QVector<int> polygonTexCoordIndices;
    QVector<int> polygroupIndices;
    QVector<QString> polygroupNames;
    QVector<int> materialIndices;
    // Host values, one per vertex; below kMaskedVertexLimit a vertex is masked.
    QVector<float> vertexValues;
    // One per polygon: some corner's vertex is masked.
    QVector<bool> flaggedPolygons;
};

constexpr float kMaskedVertexLimit = 60000.0f;
constexpr float kUnmaskedVertexValue = 65535.0f;

bool convertGoZRecord(const GoZMeshData& record, GoZMeshArrays& mesh, QString& message);

// The triangulated mesh of the arrays (normals computed, no material names).
std::unique_ptr<GeometryStack2::GeomStackTriangulated> makeGoZMesh(const GoZMeshArrays& mesh);
