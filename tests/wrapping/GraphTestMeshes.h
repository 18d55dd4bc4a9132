#pragma once
// Small triangle meshes with known geometry for the deformation-graph tests:
// flat grids and strips (geodesics are straight lines), an icosphere
// (geodesics are great circles) and hand-made non-manifold pieces.

#include "mesh/IndexUtils.h"
#include "wrapping/TriangleHalfEdgeMesh.h"

#include <QVector3D>
#include <QVector>

#include <cmath>
#include <map>
#include <utility>

namespace GraphTestMeshes {

struct TriangleList
{
    QVector<QVector3D> positions;
    QVector<int> triangles;
};

inline DeformationGraphRoutine::TriangleHalfEdgeMesh halfEdgeMesh(const TriangleList& mesh, bool* manifold = nullptr)
{
    const int count = mesh.triangles.size() / 3;
    QVector<int> sizes(count, 3);
    QVector<int> starts;
    for (int t = 0; t <= count; ++t)
        starts.append(3 * t);
    return DeformationGraphRoutine::TriangleHalfEdgeMesh(mesh.positions, mesh.triangles, sizes, starts, manifold);
}

inline Velm::VCompressedRows<int> vertexNeighbours(const TriangleList& mesh)
{
    QVector<int> starts;
    for (int t = 0; t <= mesh.triangles.size() / 3; ++t)
        starts.append(3 * t);
    return GeometryStack2::buildVertexNeighbours(mesh.triangles, starts, mesh.positions.size());
}

// (nx + 1) x (ny + 1) vertices at spacing h in the z = 0 plane, vertex
// j * (nx + 1) + i at (i h, j h); each square split along its rising
// diagonal.
inline TriangleList grid(int nx, int ny, float h)
{
    TriangleList mesh;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            mesh.positions.append(QVector3D(i * h, j * h, 0.0f));
    const auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            mesh.triangles << at(i, j) << at(i + 1, j) << at(i + 1, j + 1);
            mesh.triangles << at(i, j) << at(i + 1, j + 1) << at(i, j + 1);
        }
    }
    return mesh;
}

// A strip of unit squares: vertex 2i at (i, 0), vertex 2i + 1 at (i, 1),
// columns 0 .. squares; square i split along the diagonal from (i, 0) to
// (i + 1, 1). Edge lengths 1, 1 and sqrt(2) in every triangle.
inline TriangleList strip(int squares)
{
    TriangleList mesh;
    for (int i = 0; i <= squares; ++i)
        mesh.positions << QVector3D(float(i), 0.0f, 0.0f) << QVector3D(float(i), 1.0f, 0.0f);
    for (int i = 0; i < squares; ++i) {
        mesh.triangles << 2 * i << 2 * i + 2 << 2 * i + 3;
        mesh.triangles << 2 * i << 2 * i + 3 << 2 * i + 1;
    }
    return mesh;
}

// Icosahedron subdivided `levels` times, vertices on the sphere of the given
// radius about the origin.
inline TriangleList icosphere(int levels, float radius)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    QVector<QVector3D> unit = {{-1, float(t), 0}, {1, float(t), 0}, {-1, float(-t), 0}, {1, float(-t), 0},
                               {0, -1, float(t)}, {0, 1, float(t)}, {0, -1, float(-t)}, {0, 1, float(-t)},
                               {float(t), 0, -1}, {float(t), 0, 1}, {float(-t), 0, -1}, {float(-t), 0, 1}};
    for (QVector3D& p : unit)
        p.normalize();
    QVector<int> faces = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                          4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                          6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> midpoints;
        const auto midpoint = [&](int a, int b) {
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = midpoints.find(key);
            if (it != midpoints.end())
                return it->second;
            unit.append(((unit[a] + unit[b]) * 0.5f).normalized());
            midpoints[key] = unit.size() - 1;
            return unit.size() - 1;
        };
        QVector<int> finer;
        for (int f = 0; f < faces.size(); f += 3) {
            const int a = faces[f], b = faces[f + 1], c = faces[f + 2];
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            finer << a << ab << ca << b << bc << ab << c << ca << bc << ab << bc << ca;
        }
        faces = finer;
    }
    TriangleList mesh;
    for (const QVector3D& p : unit)
        mesh.positions.append(p * radius);
    mesh.triangles = faces;
    return mesh;
}

} // namespace GraphTestMeshes
