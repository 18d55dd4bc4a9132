/*
 * Pairs the polygon arrays of the base mesh with a triangle list derived from them. Every
 * constructor that receives mesh data lets the base fill the polygon arrays first and then runs
 * triangulate(), directly or by delegating to the constructor that takes a GeomStack. Copies take
 * the triangle arrays over as they stand instead of rebuilding them.
 */
#include "mesh/GeomStackTriangulated.h"

#include "mesh/IndexUtils.h"

namespace GeometryStack2 {

// Nothing is triangulated here: the triangle arrays start empty, so triangleCount() is 0.
GeomStackTriangulated::GeomStackTriangulated() = default;

GeomStackTriangulated::GeomStackTriangulated(
    const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices, const QVector<int>& polygonSizes,
    const QVector<int>& polygonStarts, const QVector<QVector2D>& texCoords, const QVector<int>& polygonTexCoordIndices,
    const QVector<QVector3D>& normals, const QVector<int>& polygroupIndices, const QVector<QString>& polygroupNames,
    const QVector<int>& materialIndices, const QVector<QString>& materialNames, const QString& materialLibrary)
    : GeomStack(vertices, polygonVertexIndices, polygonSizes, polygonStarts, texCoords, polygonTexCoordIndices, normals,
                polygroupIndices, polygroupNames, materialIndices, materialNames, materialLibrary)
{
    triangulate();
}

GeomStackTriangulated::GeomStackTriangulated(const GeomStack& mesh) : GeomStack(mesh)
{
    triangulate();
}

// The base reads the file into a temporary, which the delegated constructor copies and
// triangulates. The outcome of the read is not checked here; whatever polygons the temporary holds
// are used.
GeomStackTriangulated::GeomStackTriangulated(const QString& path, QString& message, QString* materialLibraryOut,
                                             int readerMode, bool logSummary)
    : GeomStackTriangulated(GeomStack(path, message, materialLibraryOut, readerMode, logSummary))
{}

GeomStackTriangulated::GeomStackTriangulated(const QString& path, QString* message, QString* materialLibraryOut,
                                             int readerMode, bool logSummary)
    : GeomStackTriangulated(GeomStack(path, message, materialLibraryOut, readerMode, logSummary))
{}

GeomStackTriangulated::GeomStackTriangulated(const GeomStack& source, const QVector<int>& polygonList,
                                             QVector<int>* vertexMap)
    : GeomStack(source, polygonList, vertexMap)
{
    triangulate();
}

GeomStackTriangulated::GeomStackTriangulated(QDataStream& stream) : GeomStack(stream)
{
    triangulate();
}

GeomStackTriangulated::~GeomStackTriangulated() = default;

void GeomStackTriangulated::triangulate()
{
    // A quad with corners 7, 8, 9, 10 becomes (7, 8, 9) and (7, 9, 10), and its polygon index is
    // entered twice in trianglePolygonIndices, once per triangle.
    triangleVertexIndices = triangulatePolygons(polygonVertexIndices, polygonStarts, &trianglePolygonIndices);
    // The assignment below is conditional, so clearing first keeps a mesh without texture
    // coordinates from holding stale indices.
    triangleTexCoordIndices.clear();
    // The same polygonStarts drive both calls, so corner k of triangle t sits at 3 * t + k in both
    // index arrays. The polygon links are already filled, hence the nullptr.
    if (!polygonTexCoordIndices.isEmpty())
        triangleTexCoordIndices = triangulatePolygons(polygonTexCoordIndices, polygonStarts, nullptr);
}

int GeomStackTriangulated::bytesUsed() const
{
    return GeomStack::bytesUsed() + 4 * (triangleVertexIndices.size() + trianglePolygonIndices.size());
}

int GeomStackTriangulated::bytesReserved() const
{
    return GeomStack::bytesReserved() + 4 * (triangleVertexIndices.capacity() + trianglePolygonIndices.capacity());
}

GeomStackTriangulated* GeomStackTriangulated::clone() const
{
    // The caller owns the copy.
    return new GeomStackTriangulated(*this);
}

GeomStackTriangulated* GeomStackTriangulated::extractSubMesh(const GeomStack& source, const QVector<int>& polygonList,
                                                             QVector<int>* vertexMap)
{
    return new GeomStackTriangulated(source, polygonList, vertexMap);
}

bool GeomStackTriangulated::operator==(const GeomStackTriangulated& other) const
{
    // The triangle arrays are public and can be changed on their own, so equal polygons alone do
    // not settle equality.
    return GeomStack::operator==(other) && triangleVertexIndices == other.triangleVertexIndices
           && triangleTexCoordIndices == other.triangleTexCoordIndices
           && trianglePolygonIndices == other.trianglePolygonIndices;
}

} // namespace GeometryStack2
