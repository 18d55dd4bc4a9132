// Fixtures of the lattice tests: a head (an icosphere) with two separate
// eyes (small icospheres just outside it) as one base mesh of three
// components, and random point clouds.
#pragma once

#include "mesh/GeomStackTriangulated.h"
#include "tests/support/WrapTestMeshes.h"

#include <QVector3D>
#include <QVector>

#include <random>

namespace LatticeTest {

inline GeometryStack2::GeomStackTriangulated toGeomStack(const WrapTest::Mesh& m)
{
    const int triangleCount = m.triangles.size() / 3;
    QVector<int> sizes(triangleCount, 3), starts;
    for (int t = 0; t <= triangleCount; ++t)
        starts.append(3 * t);
    return GeometryStack2::GeomStackTriangulated(m.vertices, m.triangles, sizes, starts, {}, {}, {}, {}, {}, {}, {},
                                                 QString());
}

// Appends b's vertices and triangles to a.
inline void append(WrapTest::Mesh& a, const WrapTest::Mesh& b)
{
    const int offset = a.vertices.size();
    a.vertices += b.vertices;
    for (int index : b.triangles)
        a.triangles.append(index + offset);
}

constexpr float kHeadRadius = 1.0f;
constexpr float kEyeRadius = 0.15f;
// Eye centres: just outside the head's surface, in front.
inline QVector<QVector3D> eyeCentres()
{
    return {QVector3D(-0.35f, 0.3f, 1.0f), QVector3D(0.35f, 0.3f, 1.0f)};
}

// Head first (component 0), then the two eyes; headVertexCount receives the
// number of head vertices (the first ones).
inline WrapTest::Mesh headWithEyes(int* headVertexCount = nullptr)
{
    WrapTest::Mesh head = WrapTest::icosphere(2);
    if (headVertexCount)
        *headVertexCount = head.vertices.size();
    for (const QVector3D& centre : eyeCentres())
        append(head, WrapTest::mapped(WrapTest::icosphere(1),
                                      [centre](const QVector3D& v) { return centre + v * kEyeRadius; }));
    return head;
}

inline QVector<QVector3D> randomPoints(int count, unsigned seed, float extent = 1.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    QVector<QVector3D> points(count);
    for (QVector3D& p : points)
        p = QVector3D(coordinate(random), coordinate(random), coordinate(random));
    return points;
}

} // namespace LatticeTest
