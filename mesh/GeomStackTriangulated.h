#pragma once
// A polygon mesh together with the fan triangulation of its polygons: the
// form in which the renderer, the ray tracer, the closest-point search and the
// wrapping hold every mesh. trianglePolygonIndices links triangles back to
// their polygons (a polygon of n >= 3 corners gives n - 2 triangles
// (c0, ck, ck+1); one with fewer corners gives none).
//
// Contract: as GeomStack. The triangle arrays are built by the constructors
// only; writing the polygon arrays of a built mesh does not rebuild them.

#include "mesh/GeomStack.h"

namespace GeometryStack2 {

class GeomStackTriangulated : public GeomStack
{
public:
    GeomStackTriangulated();
    GeomStackTriangulated(const QVector<QVector3D>& vertices, const QVector<int>& polygonVertexIndices,
                          const QVector<int>& polygonSizes, const QVector<int>& polygonStarts,
                          const QVector<QVector2D>& texCoords, const QVector<int>& polygonTexCoordIndices,
                          const QVector<QVector3D>& normals, const QVector<int>& polygroupIndices,
                          const QVector<QString>& polygroupNames, const QVector<int>& materialIndices,
                          const QVector<QString>& materialNames, const QString& materialLibrary);
    GeomStackTriangulated(const GeomStackTriangulated& other) = default;
    GeomStackTriangulated& operator=(const GeomStackTriangulated& other) = default;
    explicit GeomStackTriangulated(const GeomStack& mesh);
    GeomStackTriangulated(const GeomStack& source, const QVector<int>& polygonList, QVector<int>* vertexMap);
    explicit GeomStackTriangulated(QDataStream& stream);
    // Triangulates what the base's OBJ constructor of the same form read.
    GeomStackTriangulated(const QString& path, QString& message, QString* materialLibraryOut = nullptr,
                          int readerMode = 0, bool logSummary = false);
    GeomStackTriangulated(const QString& path, QString* message, QString* materialLibraryOut = nullptr,
                          int readerMode = 0, bool logSummary = false);
    ~GeomStackTriangulated() override;

    int bytesUsed() const override;
    int bytesReserved() const override;

    GeomStackTriangulated* clone() const;
    static GeomStackTriangulated* extractSubMesh(const GeomStack& source, const QVector<int>& polygonList,
                                                 QVector<int>* vertexMap);

    int triangleCount() const { return trianglePolygonIndices.size(); }
    int triangleVertexIndex(int t, int k) const { return triangleVertexIndices[3 * t + k]; }
    QVector3D triangleVertex(int t, int k) const { return vertices[triangleVertexIndex(t, k)]; }
    int trianglePolygon(int t) const { return trianglePolygonIndices[t]; }

    bool operator==(const GeomStackTriangulated& other) const;
    bool operator!=(const GeomStackTriangulated& other) const { return !(*this == other); }

    QVector<int> triangleVertexIndices;
    QVector<int> triangleTexCoordIndices;
    QVector<int> trianglePolygonIndices;

private:
    void triangulate();
};

} // namespace GeometryStack2
