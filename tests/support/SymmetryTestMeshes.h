#pragma once
// Small polygon meshes for the topological symmetry tests and benchmarks, with
// the truth they are built from: a mirror partner for every vertex.

#include <QVector3D>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace SymmetryTestMeshes {

// Polygon arrays in the mesh layout (0-based indices, closing offset).
struct PolygonArrays
{
    QVector<QVector3D> vertices;
    QVector<int> polygonStarts{0};
    QVector<int> polygonVertexIndices;
    QVector<int> polygonSizes;
    // Index of the mirror partner of every vertex (itself on the plane).
    QVector<int> mirrorOf;

    void addPolygon(const QVector<int>& corners)
    {
        polygonVertexIndices += corners;
        polygonSizes.append(corners.size());
        polygonStarts.append(polygonVertexIndices.size());
    }
    int polygonCount() const { return polygonSizes.size(); }
    QVector<int> polygon(int p) const
    {
        return polygonVertexIndices.mid(polygonStarts[p], polygonStarts[p + 1] - polygonStarts[p]);
    }
};

// 1-based polygon lists, written out by hand in the tests' own terms.
inline QVector<QVector<int>> oneBased(const PolygonArrays& mesh)
{
    QVector<QVector<int>> polygons;
    for (int p = 0; p < mesh.polygonCount(); ++p) {
        QVector<int> polygon = mesh.polygon(p);
        for (int& v : polygon)
            ++v;
        polygons.append(polygon);
    }
    return polygons;
}

// columns x rows quads over (columns + 1) x (rows + 1) vertices numbered row
// by row from 1, counter-clockwise seen from +z.
inline QVector<QVector<int>> quadGrid(int columns, int rows)
{
    QVector<QVector<int>> polygons;
    const int w = columns + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int a = r * w + c + 1;
            polygons.append({a, a + 1, a + 1 + w, a + w});
        }
    return polygons;
}

// Height field symmetric in x, so that both halves are exact mirror images.
inline float symmetricHeight(float x, float y)
{
    return 0.3f * std::sin(1.3f * y) + 0.05f * x * x;
}

// An irregular half-mesh on x >= 0 (a columns x rows grid whose cells are at
// random a quad or two triangles split along either diagonal), mirrored
// across x = 0 with every face reversed and welded along the plane. The
// vertices lie on symmetricHeight, so the mesh is a mirror image in space too;
// its triangulated surface is one only without quads, whose fan diagonals
// differ between the halves.
inline PolygonArrays mirroredHalfMesh(int columns, int rows, unsigned seed, bool withQuads = true)
{
    std::mt19937 random(seed);
    PolygonArrays mesh;
    const int w = columns + 1;
    QVector<int> half(w * (rows + 1));
    QVector<int> other(w * (rows + 1));
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            const float x = float(c) + (c > 0 ? 0.25f * float(random() % 3) : 0.0f);
            const float y = float(r);
            half[r * w + c] = mesh.vertices.size();
            mesh.vertices.append(QVector3D(x, y, symmetricHeight(x, y)));
        }
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            if (c == 0) {
                other[r * w] = half[r * w];
                continue;
            }
            const QVector3D p = mesh.vertices[half[r * w + c]];
            other[r * w + c] = mesh.vertices.size();
            mesh.vertices.append(QVector3D(-p.x(), p.y(), p.z()));
        }
    mesh.mirrorOf.resize(mesh.vertices.size());
    for (int i = 0; i < half.size(); ++i) {
        mesh.mirrorOf[half[i]] = other[i];
        mesh.mirrorOf[other[i]] = half[i];
    }
    QVector<QVector<int>> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int a = r * w + c;
            const int b = a + 1;
            const int d = a + w;
            const int e = d + 1;
            switch (withQuads ? random() % 3 : 1 + random() % 2) {
            case 0:
                cells.append({a, b, e, d});
                break;
            case 1:
                cells.append({a, b, e});
                cells.append({a, e, d});
                break;
            default:
                cells.append({a, b, d});
                cells.append({b, e, d});
                break;
            }
        }
    for (const QVector<int>& cell : cells) {
        QVector<int> own;
        QVector<int> mirrored;
        for (int k : cell)
            own.append(half[k]);
        for (int j = cell.size() - 1; j >= 0; --j)
            mirrored.append(other[cell[j]]);
        mesh.addPolygon(own);
        mesh.addPolygon(mirrored);
    }
    return mesh;
}

// Renumbers vertices, reorders polygons and turns each polygon's corner list
// to start at a random corner; the partners follow the renumbering.
inline PolygonArrays shuffled(const PolygonArrays& mesh, unsigned seed)
{
    std::mt19937 random(seed);
    const int n = mesh.vertices.size();
    QVector<int> newIndex(n);
    std::iota(newIndex.begin(), newIndex.end(), 0);
    std::shuffle(newIndex.begin(), newIndex.end(), random);
    QVector<int> order(mesh.polygonCount());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);

    PolygonArrays out;
    out.vertices.resize(n);
    out.mirrorOf.resize(mesh.mirrorOf.size());
    for (int i = 0; i < n; ++i) {
        out.vertices[newIndex[i]] = mesh.vertices[i];
        if (!mesh.mirrorOf.isEmpty())
            out.mirrorOf[newIndex[i]] = newIndex[mesh.mirrorOf[i]];
    }
    for (int p : order) {
        const QVector<int> corners = mesh.polygon(p);
        const int turn = int(random() % unsigned(corners.size()));
        QVector<int> renumbered;
        for (int j = 0; j < corners.size(); ++j)
            renumbered.append(newIndex[corners[(j + turn) % corners.size()]]);
        out.addPolygon(renumbered);
    }
    return out;
}

// Bends the mesh around the y axis by an angle growing with x, so that the
// halves no longer mirror each other in space.
inline void bend(PolygonArrays& mesh)
{
    for (QVector3D& p : mesh.vertices) {
        const float angle = 0.15f * p.x() + 0.2f;
        const float r = 5.0f + p.z();
        p = QVector3D(r * std::sin(angle), p.y() + 0.1f * p.x(), r * std::cos(angle));
    }
}

// A columns x rows grid with every cell split along a random diagonal: no
// orientation-reversing symmetry of its connectivity.
inline PolygonArrays randomDiagonalGrid(int columns, int rows, unsigned seed)
{
    std::mt19937 random(seed);
    PolygonArrays mesh;
    const int w = columns + 1;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            mesh.vertices.append(QVector3D(float(c), float(r), 0.0f));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int a = r * w + c;
            if (random() % 2) {
                mesh.addPolygon({a, a + 1, a + w + 1});
                mesh.addPolygon({a, a + w + 1, a + w});
            } else {
                mesh.addPolygon({a, a + 1, a + w});
                mesh.addPolygon({a + 1, a + w + 1, a + w});
            }
        }
    return mesh;
}

// A regular quad grid whose symmetries are all broken by two cells near one
// corner split into triangles along different diagonals: every guess of the
// search looks right for a long way before it fails.
inline QVector<QVector<int>> quadGridWithDefect(int columns, int rows)
{
    QVector<QVector<int>> polygons = quadGrid(columns, rows);
    QVector<int> q = polygons[columns + 1];
    polygons[columns + 1] = {q[0], q[1], q[2]};
    polygons.append({q[0], q[2], q[3]});
    q = polygons[2 * columns + 3];
    polygons[2 * columns + 3] = {q[0], q[1], q[3]};
    polygons.append({q[1], q[2], q[3]});
    return polygons;
}

} // namespace SymmetryTestMeshes
