#pragma once
// Small meshes built in code for the mesh tests, with their expected
// properties known by construction.

#include "mesh/GeomStack.h"

#include <QVector2D>
#include <QVector3D>
#include <QVector>

namespace MeshFixtures {

struct PolygonArrays
{
    QVector<QVector3D> vertices;
    QVector<int> corners;
    QVector<int> sizes;
    QVector<int> starts{0};
    QVector<QVector2D> texCoords;
    QVector<int> texCorners;
    QVector<int> polygroups;
    QVector<int> materials;

    int polygonCount() const { return sizes.size(); }

    void addPolygon(std::initializer_list<int> polygon)
    {
        for (int v : polygon)
            corners.append(v);
        sizes.append(int(polygon.size()));
        starts.append(corners.size());
    }

    GeometryStack2::GeomStack mesh() const
    {
        return GeometryStack2::GeomStack(vertices, corners, sizes, starts, texCoords, texCorners, {}, polygroups, {},
                                         materials, {}, QString());
    }
};

inline QVector<int> startsFromSizes(const QVector<int>& sizes)
{
    QVector<int> starts{0};
    for (int s : sizes)
        starts.append(starts.last() + s);
    return starts;
}

// Unit cube of six quads wound counter-clockwise seen from outside.
inline PolygonArrays cubeOfQuads(QVector3D offset = QVector3D())
{
    PolygonArrays a;
    for (int i = 0; i < 8; ++i)
        a.vertices.append(QVector3D(i & 1, (i >> 1) & 1, (i >> 2) & 1) + offset);
    a.addPolygon({0, 2, 3, 1}); // z = 0, normal -z
    a.addPolygon({4, 5, 7, 6}); // z = 1, normal +z
    a.addPolygon({0, 1, 5, 4}); // y = 0, normal -y
    a.addPolygon({2, 6, 7, 3}); // y = 1, normal +y
    a.addPolygon({0, 4, 6, 2}); // x = 0, normal -x
    a.addPolygon({1, 3, 7, 5}); // x = 1, normal +x
    return a;
}

// nx by ny quads in the z = 0 plane, counter-clockwise seen from +z.
// Vertex (i, j) has index j * (nx + 1) + i; texture coordinates follow the
// vertices one to one when withUv is set.
inline PolygonArrays quadGrid(int nx, int ny, bool withUv = false)
{
    PolygonArrays a;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            a.vertices.append(QVector3D(float(i), float(j), 0.0f));
            if (withUv)
                a.texCoords.append(QVector2D(float(i) / nx, float(j) / ny));
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int v = j * (nx + 1) + i;
            a.addPolygon({v, v + 1, v + nx + 2, v + nx + 1});
        }
    if (withUv)
        a.texCorners = a.corners;
    return a;
}

// A triangle, a quad and a pentagon in the z = 0 plane, counter-clockwise
// seen from +z, each sharing one edge with the next, and vertex 8 that no
// polygon uses.
inline PolygonArrays mixedWithIsolatedVertex()
{
    PolygonArrays a;
    a.vertices = {{0, 0, 0}, {1, 0, 0},       {1, 1, 0}, {2, 0, 0}, {2, 1, 0},
                  {3, 0, 0}, {3.5f, 0.5f, 0}, {3, 1, 0}, {9, 9, 9}};
    a.addPolygon({0, 1, 2});
    a.addPolygon({1, 3, 4, 2});
    a.addPolygon({3, 5, 6, 7, 4});
    return a;
}

} // namespace MeshFixtures
