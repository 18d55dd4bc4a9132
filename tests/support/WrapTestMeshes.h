// Small analytic meshes for the wrapping tests and the benchmark pair maker:
// subdivided icospheres, grids and their exact deformations, plus the measures
// the checks use.
#pragma once

#include "mesh/VPointOnTriangle.h"

#include <QMap>
#include <QPair>
#include <QVector3D>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace WrapTest {

// The wrapping logs a line per solve; the tests only need warnings and worse.
struct QuietDebug
{
    QuietDebug()
    {
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg)
                fprintf(stderr, "%s\n", qPrintable(text));
        });
    }
    ~QuietDebug() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

struct Mesh
{
    QVector<QVector3D> vertices;
    QVector<int> triangles;
};

// Unit icosphere: an icosahedron with every triangle split in four,
// `levels` times, vertices pushed onto the sphere.
inline Mesh icosphere(int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Mesh m;
    m.vertices = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    m.triangles = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
                   3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    for (QVector3D& v : m.vertices)
        v.normalize();
    for (int l = 0; l < levels; ++l) {
        QMap<QPair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const QPair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = middle.find(key);
            if (it != middle.end())
                return it.value();
            m.vertices.append(((m.vertices[a] + m.vertices[b]) * 0.5f).normalized());
            middle.insert(key, m.vertices.size() - 1);
            return m.vertices.size() - 1;
        };
        QVector<int> next;
        for (int i = 0; i < m.triangles.size(); i += 3) {
            const int a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
            const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            next << a << ab << ca << b << bc << ab << c << ca << bc << ab << bc << ca;
        }
        m.triangles = next;
    }
    return m;
}

// (n + 1) x (n + 1) vertices over [0, 1]^2 in the z = 0 plane, two triangles per cell.
inline Mesh grid(int n)
{
    Mesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.vertices.append(QVector3D(float(x) / float(n), float(y) / float(n), 0.0f));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.triangles << a << b << d << a << d << c;
        }
    return m;
}

inline Mesh mapped(Mesh m, const std::function<QVector3D(const QVector3D&)>& f)
{
    for (QVector3D& v : m.vertices)
        v = f(v);
    return m;
}

// The mesh stretched along x and squashed along z: a scan that the wraps of the
// tests fit without a tangle.
inline Mesh stretched(const Mesh& m)
{
    return mapped(m, [](const QVector3D& v) { return v * QVector3D(1.2f, 1, 0.9f); });
}

inline QVector<QVector3D> normals(const Mesh& m)
{
    QVector<QVector3D> n(m.vertices.size());
    for (int i = 0; i < m.triangles.size(); i += 3) {
        const QVector3D a = m.vertices[m.triangles[i]], b = m.vertices[m.triangles[i + 1]],
                        c = m.vertices[m.triangles[i + 2]];
        const QVector3D f = QVector3D::crossProduct(b - a, c - a);
        for (int k = 0; k < 3; ++k)
            n[m.triangles[i + k]] += f;
    }
    for (QVector3D& v : n)
        v.normalize();
    return n;
}

inline float diagonal(const QVector<QVector3D>& points)
{
    QVector3D lo = points.first(), hi = points.first();
    for (const QVector3D& p : points) {
        lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
        hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
    }
    return (hi - lo).length();
}

inline QVector3D faceNormal(const QVector<QVector3D>& v, const QVector<int>& t, int f)
{
    return QVector3D::crossProduct(v[t[3 * f + 1]] - v[t[3 * f]], v[t[3 * f + 2]] - v[t[3 * f]]);
}

// Triangles whose normal turned against the reference shape's.
inline int flippedTriangles(const QVector<QVector3D>& reference, const QVector<QVector3D>& deformed,
                            const QVector<int>& triangles)
{
    int flipped = 0;
    for (int f = 0; f < triangles.size() / 3; ++f)
        if (QVector3D::dotProduct(faceNormal(reference, triangles, f), faceNormal(deformed, triangles, f)) <= 0.0f)
            ++flipped;
    return flipped;
}

// A vertex of the mesh exactly at the point, as a point on one of its triangles.
inline Velm::VPointOnTriangle pointAtVertex(const Mesh& m, int vertex)
{
    for (int f = 0; f < m.triangles.size() / 3; ++f)
        for (int k = 0; k < 3; ++k)
            if (m.triangles[3 * f + k] == vertex)
                return Velm::VPointOnTriangle(f, k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f);
    return Velm::VPointOnTriangle();
}

// Vertex nearest to a direction from the origin.
inline int extremeVertex(const Mesh& m, const QVector3D& direction)
{
    int best = 0;
    for (int i = 1; i < m.vertices.size(); ++i)
        if (QVector3D::dotProduct(m.vertices[i], direction) > QVector3D::dotProduct(m.vertices[best], direction))
            best = i;
    return best;
}

} // namespace WrapTest
