/*
 * Checks how a polygon mesh is turned into triangles, and that the derived triangle arrays stay
 * consistent however the mesh was made. Most tests fill a PolygonArrays, pass it through one
 * helper to the array constructor and compare the resulting index arrays with values worked out by
 * hand. The others build the same mesh from another mesh object, from a stream, as a sub-mesh or
 * as a copy, and compare it with its source.
 */
#include "mesh/GeomStackTriangulated.h"

#include "tests/mesh/MeshFixtures.h"

#include <QDataStream>
#include <QIODevice>
#include <gtest/gtest.h>
#include <memory>

using GeometryStack2::GeomStack;
using GeometryStack2::GeomStackTriangulated;
using MeshFixtures::PolygonArrays;

namespace {

GeomStackTriangulated triangulated(const PolygonArrays& a)
{
    return GeomStackTriangulated(a.vertices, a.corners, a.sizes, a.starts, a.texCoords, a.texCorners, {}, a.polygroups,
                                 {}, a.materials, {}, QString());
}

} // namespace

TEST(GeomStackTriangulated, QuadSplitsAlongTheSameDiagonalInBothTopologies)
{
    PolygonArrays a;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Starting at vertex 3 shows that the fan begins at the polygon's first corner, not its lowest
    // index: corners 0, 1, 2 and 0, 2, 3 give (3, 0, 1) and (3, 1, 2).
    a.addPolygon({3, 0, 1, 2});
    a.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 2}, {3, 3}, {4, 4}};
    // These differ from the vertex indices, so a mix-up of the two index arrays would show. The
    // same corner pattern gives (6, 4, 5) and (6, 5, 3).
    a.texCorners = {6, 4, 5, 3};
    const GeomStackTriangulated m = triangulated(a);
    EXPECT_EQ(m.triangleVertexIndices, (QVector<int>{3, 0, 1, 3, 1, 2}));
    EXPECT_EQ(m.triangleTexCoordIndices, (QVector<int>{6, 4, 5, 6, 5, 3}));
    EXPECT_EQ(m.trianglePolygonIndices, (QVector<int>{0, 0}));
    EXPECT_EQ(m.triangleCount(), 2);
    EXPECT_EQ(m.triangleVertex(1, 2), QVector3D(1, 1, 0));
}

TEST(GeomStackTriangulated, PolygonsBelowThreeCornersGiveNoTriangles)
{
    PolygonArrays a;
    a.vertices = QVector<QVector3D>(7);
    a.addPolygon({0, 1, 2});
    // Two corners yield no triangle, but the polygon keeps its number, so the five-corner
    // polygon's three triangles still refer to 2.
    a.addPolygon({3, 4});
    a.addPolygon({2, 4, 5, 6, 1});
    const GeomStackTriangulated m = triangulated(a);
    EXPECT_EQ(m.trianglePolygonIndices, (QVector<int>{0, 2, 2, 2}));
    EXPECT_EQ(m.trianglePolygon(1), 2);
    EXPECT_EQ(m.triangleVertexIndices, (QVector<int>{0, 1, 2, 2, 4, 5, 2, 5, 6, 2, 6, 1}));
    EXPECT_TRUE(m.triangleTexCoordIndices.isEmpty());
}

TEST(GeomStackTriangulated, ByteCountsLeaveTextureTrianglesOut)
{
    PolygonArrays a;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.addPolygon({0, 1, 2});
    // 104 + vertices + computed normals + five polygon arrays + two
    // triangle arrays.
    EXPECT_EQ(triangulated(a).bytesUsed(), 104 + 3 * 12 + 3 * 12 + 4 * (3 + 0 + 1 + 2 + 1) + 4 * (3 + 1));
    // The same triangle with texture data adds 24 + 12 = 36 bytes; counting the derived texture
    // triangles too would make it 48.
    PolygonArrays withUv = a;
    withUv.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    withUv.texCorners = {0, 1, 2};
    // Only the texture corner array itself adds to the count.
    EXPECT_EQ(triangulated(withUv).bytesUsed() - triangulated(a).bytesUsed(), 3 * 8 + 3 * 4);
    // Called through the base, the override answers.
    const GeomStackTriangulated m = triangulated(a);
    const GeomStack& base = m;
    EXPECT_EQ(base.bytesUsed(), m.bytesUsed());
}

TEST(GeomStackTriangulated, EveryConstructorTriangulatesTheSameWay)
{
    PolygonArrays a = MeshFixtures::mixedWithIsolatedVertex();
    a.texCoords = {{0, 0}, {1, 1}};
    a.texCorners = QVector<int>(12, 1);
    const GeomStackTriangulated fromArrays = triangulated(a);
    const GeomStackTriangulated fromMesh(a.mesh());
    EXPECT_EQ(fromMesh, fromArrays);

    QByteArray bytes;
    {
        // The inner scope ends the writing stream before another one reads the same bytes.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        GeomStackTriangulated copy = fromArrays;
        copy.writeToStream(out);
    }
    QDataStream in(&bytes, QIODevice::ReadOnly);
    const GeomStackTriangulated fromStream(in);
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(fromStream, fromArrays);

    // The caller owns the result. Polygon 2 has five corners, hence three triangles, with its
    // vertices renumbered from 0. Its corners all use texture coordinate 1, which becomes 0 in the
    // sub-mesh.
    std::unique_ptr<GeomStackTriangulated> sub(GeomStackTriangulated::extractSubMesh(fromArrays, {2}, nullptr));
    EXPECT_EQ(sub->triangleVertexIndices, (QVector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(sub->triangleTexCoordIndices, QVector<int>(9, 0));
}

TEST(GeomStackTriangulated, CopiesAreIndependentOnWrite)
{
    const GeomStackTriangulated source = triangulated(MeshFixtures::cubeOfQuads());
    std::unique_ptr<GeomStackTriangulated> clone(source.clone());
    GeomStackTriangulated copy = source;
    // The copy shares its buffers until a write detaches them. Clone and copy then change
    // different vertices, so a failure tells which one reached the source.
    EXPECT_TRUE(copy.triangleVertexIndices.isSharedWith(source.triangleVertexIndices));
    copy.vertices[0] = QVector3D(7, 7, 7);
    clone->vertices[1] = QVector3D(8, 8, 8);
    EXPECT_EQ(source.vertices[0], QVector3D(0, 0, 0));
    EXPECT_EQ(source.vertices[1], QVector3D(1, 0, 0));
    EXPECT_NE(copy, source);
}
