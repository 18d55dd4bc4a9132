#pragma once
// The polygon mesh of the whole program: vertex positions, texture
// coordinates, per-vertex normals, polygons of any corner count in flat
// per-corner index arrays, polygroups and materials.
//
// Contract:
// - All arrays are public, implicitly shared Qt containers: copying a mesh or
//   building one from arrays shares storage; a holder that writes detaches.
// - Polygon p owns the corners polygonStarts[p] .. polygonStarts[p+1] - 1 of
//   both corner arrays; polygonStarts has polygonCount() + 1 entries.
// - The mesh does not check its topology; validateIndices() is the entry
//   check for data from outside (files, the host). Normal computation skips
//   corners whose indices fall outside the arrays instead of reading past them.
// - No locks: copies may be read on several threads while nobody writes a
//   shared array.
// - Failures are reported as values (validateIndices' message); nothing
//   throws.

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {

class GeomStack
{
public:
    // An empty mesh: no vertices, no polygons, polygonStarts {0}.
    GeomStack();
    // Shares every argument. Computes normals when none are given and fills
    // polygroup and material indices with -1 when they are given empty.
    GeomStack(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
              const QVector<int>& polygonSizes, const QVector<int>& polygonStarts, const QVector<QVector2D>& texCoords,
              const QVector<int>& polygonTexCoordIndices, const QVector<QVector3D>& normals,
              const QVector<int>& polygroupIndices, const QVector<QString>& polygroupNames,
              const QVector<int>& materialIndices, const QVector<QString>& materialNames,
              const QString& materialLibrary);
    GeomStack(const GeomStack& other) = default;
    GeomStack& operator=(const GeomStack& other) = default;
    // Sub-mesh of the listed polygons (in list order) with compacted vertices,
    // texture coordinates and polygroups; normals recomputed; no materials.
    // vertexMap (optional) receives the source vertex of every new vertex.
    GeomStack(const GeomStack& source, const QVector<int>& polygonList, QVector<int>* vertexMap);
    // Rebuilds a mesh written by toByteArray(). On a damaged array message is
    // set and the arrays read before the damage are kept.
    GeomStack(QByteArray& bytes, QString& message);
    // Reads the arrays written by writeToStream(); the caller checks the
    // stream's status.
    explicit GeomStack(QDataStream& stream);
    // Reads an OBJ file by loadObj(); failure is reported through message
    // only and leaves an empty mesh. Nothing in the application reads OBJ.
    GeomStack(const QString& path, QString& message, QString* materialLibraryOut = nullptr, int readerMode = 0,
              bool logSummary = false);
    GeomStack(const QString& path, QString* message, QString* materialLibraryOut = nullptr, int readerMode = 0,
              bool logSummary = false);
    virtual ~GeomStack();

    virtual QDataStream& writeToStream(QDataStream& stream);
    virtual int bytesUsed() const;
    virtual int bytesReserved() const;

    QByteArray toByteArray() const;

    // Heap copy owned by the caller.
    GeomStack* clone() const;
    // Heap sub-mesh owned by the caller; unlike the sub-mesh constructor it
    // keeps the source normals of the kept vertices and gives every polygon
    // material -1.
    GeomStack* extractSubMesh(const QVector<int>& polygonList, QVector<int>* vertexMap) const;

    int vertexCount() const { return vertices.size(); }
    int polygonCount() const { return polygonSizes.size(); }
    int polygroupCount() const { return polygroupNames.size(); }
    int materialCount() const { return materialNames.size(); }
    int polygonSize(int p) const { return polygonSizes[p]; }
    int polygonVertexIndex(int p, int k) const { return polygonVertexIndices[polygonStarts[p] + k]; }
    QVector3D polygonVertex(int p, int k) const { return vertices[polygonVertexIndex(p, k)]; }
    // First material of that name, -1 when there is none.
    int materialIndexByName(const QString& name) const;

    // False with message set at the first corner index outside its array
    // (vertex indices first, then texture indices), or when texture indices
    // are neither absent nor one per corner; message untouched on true.
    bool validateIndices(QString& message) const;

    // Reads an OBJ file with the sequential reader (readerMode 0) or the
    // parallel one (1), checks its indices and computes the normals. Any other
    // mode does nothing. On failure message (when given) holds the reason and
    // the mesh keeps what it held before. logSummary writes the counts to the
    // debug log after a successful load.
    bool loadObj(const QString& path, QString* message, QString* materialLibraryOut, int readerMode, bool logSummary);
    // Writes every array as OBJ text; false (and a debug line) when the file
    // cannot be written.
    bool saveObj(const QString& path, bool writeNormals, bool writeTexCoords) const;

    // Replaces normals by GeometryStack2::computeVertexNormals of this mesh.
    void computeVertexNormals();

    bool operator==(const GeomStack& other) const;
    bool operator!=(const GeomStack& other) const { return !(*this == other); }

    QVector<QVector3D> vertices;
    QVector<QVector2D> texCoords;
    QVector<QVector3D> normals;
    QVector<int> polygonVertexIndices;
    QVector<int> polygonTexCoordIndices;
    QVector<int> polygonSizes;
    QVector<int> polygonStarts;
    QVector<int> polygroupIndices;
    QVector<QString> polygroupNames;
    QVector<int> materialIndices;
    QVector<QString> materialNames;
    QString materialLibrary;
};

// Area-independent vertex normals: every corner adds the unit normal of its
// two edges; unused vertices and cancelled sums get (0, 0, 1). Corners whose
// vertex index or polygon range is outside the arrays are skipped.
QVector<QVector3D> computeVertexNormals(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                                        const QVector<int>& polygonStarts);

// Cuts the listed polygons (in list order, repeats kept) out of the source
// arrays into the (empty) output arrays, compacting vertices, texture
// coordinates and polygroups in order of first use. A source with texture
// coordinates but without texture indices gives no texture data.
void extractSubMeshArrays(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                          const QVector<int>& polygonSizes, const QVector<int>& polygonStarts,
                          const QVector<QVector2D>& texCoords, const QVector<int>& polygonTexCoordIndices,
                          const QVector<QVector3D>& normals, const QVector<int>& polygroupIndices,
                          const QVector<QString>& polygroupNames, const QVector<int>& polygonList,
                          QVector<QVector3D>& newVertices, QVector<int>& newPolygonVertexIndices,
                          QVector<int>& newPolygonSizes, QVector<int>& newPolygonStarts,
                          QVector<QVector2D>& newTexCoords, QVector<int>& newPolygonTexCoordIndices,
                          QVector<QVector3D>& newNormals, QVector<int>& newPolygroupIndices,
                          QVector<QString>& newPolygroupNames, QVector<int>* vertexMap);

// Per-vertex values of the listed polygons in order of first use. Appends to
// newValues; cornerIndices (optional) receives the new index of every walked
// corner, vertexMap (optional) the source vertex of every new value. Nothing
// is written when values is empty.
template <typename T>
void extractVertexValues(const QVector<T>& values, const QVector<int>& polygonVertexIndices,
                         const QVector<int>& polygonSizes, const QVector<int>& polygonStarts,
                         const QVector<int>& polygonList, QVector<T>& newValues, QVector<int>* cornerIndices,
                         QVector<int>* vertexMap)
{
    Q_UNUSED(polygonSizes);
    if (values.isEmpty())
        return;
    QVector<int> map(values.size(), -1);
    const int firstNew = newValues.size();
    int cornerCount = 0;
    for (int p : polygonList) {
        for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c) {
            const int v = polygonVertexIndices[c];
            if (map[v] < 0) {
                map[v] = newValues.size() - firstNew;
                newValues.append(values[v]);
            }
            ++cornerCount;
        }
    }
    if (cornerIndices) {
        cornerIndices->reserve(cornerIndices->size() + cornerCount);
        for (int p : polygonList)
            for (int c = polygonStarts[p]; c < polygonStarts[p + 1]; ++c)
                cornerIndices->append(map[polygonVertexIndices[c]]);
    }
    if (vertexMap) {
        vertexMap->resize(newValues.size() - firstNew);
        for (int v = 0; v < map.size(); ++v)
            if (map[v] >= 0)
                (*vertexMap)[map[v]] = v;
    }
}

} // namespace GeometryStack2
