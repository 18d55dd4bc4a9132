/*
 * Tests GeomStack on small meshes built as plain arrays and turned into a stack by mesh(). They
 * cover vertex normals, accessors, index validation, equality and byte counts, then sub-meshes cut
 * out by a list of polygons, and last the byte stream with its damaged forms. The sub-mesh tests
 * compare two ways of cutting, the constructor and extractSubMesh, which differ in normals and
 * materials. Expected values are written out by hand from the fixtures, so a change to the
 * fixture's corner order changes them too.
 */
#include "mesh/GeomStack.h"

#include "tests/mesh/MeshFixtures.h"

#include <QDataStream>
#include <QIODevice>
#include <QtMath>
#include <gtest/gtest.h>
#include <memory>

using GeometryStack2::GeomStack;
using MeshFixtures::PolygonArrays;

namespace {

// Compares component by component, so the tolerance bounds each axis and not the distance.
void expectNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

// The corner order sets the winding: {0, 1, 2, 3} runs counter-clockwise seen from +z, {0, 3, 2,
// 1} clockwise.
PolygonArrays unitQuad(std::initializer_list<int> corners)
{
    PolygonArrays a;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    a.addPolygon(corners);
    return a;
}

// Latitude-longitude sphere of quads (triangles at the poles), wound
// outwards, so every vertex normal must approach its position.
PolygonArrays uvSphere(int rings, int segments)
{
    PolygonArrays a;
    a.vertices.append(QVector3D(0, 0, -1));
    for (int r = 1; r < rings; ++r) {
        // Latitude runs from -pi/2 to pi/2, and the loop leaves out both ends because each pole is
        // a single vertex: with 24 rings, r = 12 lies on the equator.
        const double theta = M_PI * r / rings - M_PI / 2;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            a.vertices.append(QVector3D(float(cos(theta) * cos(phi)), float(cos(theta) * sin(phi)), float(sin(theta))));
        }
    }
    a.vertices.append(QVector3D(0, 0, 1));
    const int top = a.vertices.size() - 1;
    // Vertex 0 is the lower pole, so ring 1 starts at index 1. The modulo closes the ring: with 32
    // segments, ring(1, 32) is ring(1, 0) = 1.
    auto ring = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s)
        a.addPolygon({0, ring(1, s + 1), ring(1, s)});
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s)
            a.addPolygon({ring(r, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s)});
    // The top fan takes s before s + 1, the reverse of the bottom fan, so that both face outwards.
    for (int s = 0; s < segments; ++s)
        a.addPolygon({top, ring(rings - 1, s), ring(rings - 1, s + 1)});
    return a;
}

} // namespace

TEST(GeomStackNormals, PlaneQuadPointsToItsCounterClockwiseSide)
{
    const GeomStack up = unitQuad({0, 1, 2, 3}).mesh();
    ASSERT_EQ(up.normals.size(), 4);
    for (const QVector3D& n : up.normals)
        expectNear(n, {0, 0, 1});
    for (const QVector3D& n : unitQuad({0, 3, 2, 1}).mesh().normals)
        expectNear(n, {0, 0, -1});
}

TEST(GeomStackNormals, SphereNormalsApproachTheRadialDirection)
{
    const GeomStack sphere = uvSphere(24, 32).mesh();
    for (int v = 0; v < sphere.vertexCount(); ++v) {
        SCOPED_TRACE(v);
        // The flat quads only approximate the sphere; 0.995 allows a normal to lean about 5.7
        // degrees from the radius.
        EXPECT_GT(QVector3D::dotProduct(sphere.normals[v], sphere.vertices[v].normalized()), 0.995f);
        EXPECT_NEAR(sphere.normals[v].length(), 1.0f, 1e-5f);
    }
}

TEST(GeomStackNormals, UnusedVerticesAndDegeneratePolygonsGiveUpAxis)
{
    // Vertex 8 is used by no polygon.
    const GeomStack mixed = MeshFixtures::mixedWithIsolatedVertex().mesh();
    expectNear(mixed.normals[8], {0, 0, 1});

    // A two-corner polygon contributes nothing; a tiny but valid triangle
    // still counts, whatever its area.
    PolygonArrays a;
    // The cross product of the triangle's two short sides is (0, -1e-8, 0), so a cut-off on
    // absolute length would lose a normal that must come out as -y.
    a.vertices = {{0, 0, 0}, {1e-4f, 0, 0}, {0, 0, 1e-4f}, {5, 5, 5}, {6, 5, 5}};
    a.addPolygon({0, 1, 2});
    a.addPolygon({3, 4});
    const GeomStack m = a.mesh();
    expectNear(m.normals[0], {0, -1, 0});
    expectNear(m.normals[3], {0, 0, 1});
    expectNear(m.normals[4], {0, 0, 1});

    // With vertices but no polygons there is still one normal per vertex, each the default up
    // axis.
    EXPECT_EQ(GeomStack(a.vertices, {}, {}, {0}, {}, {}, {}, {}, {}, {}, {}, QString()).normals,
              QVector<QVector3D>(5, QVector3D(0, 0, 1)));
}

TEST(GeomStackNormals, OutOfRangeCornersAreSkippedNotRead)
{
    // A corner index past the vertices, and polygon starts past the corners,
    // must not be read: the other polygons keep their normals.
    PolygonArrays a = unitQuad({0, 1, 2, 3});
    // Corner 7 lies past the four vertices. The seven corners now present also make the last
    // start, 7 + 3 = 10, point past the array's end.
    a.corners.append({0, 7, 1});
    a.sizes.append(3);
    a.starts.append(a.corners.size());
    a.sizes.append(3);
    a.starts.append(a.corners.size() + 3);
    const QVector<QVector3D> normals = GeometryStack2::computeVertexNormals(a.vertices, a.corners, a.starts);
    for (const QVector3D& n : normals)
        expectNear(n, {0, 0, 1});
}

TEST(GeomStack, ArrayConstructorSharesArraysAndFillsDefaults)
{
    const PolygonArrays a = unitQuad({0, 1, 2, 3});
    const GeomStack m = a.mesh();
    // Sharing holds only while neither side has written to its array, so this shows that the
    // constructor made no deep copy.
    EXPECT_TRUE(m.vertices.isSharedWith(a.vertices));
    EXPECT_TRUE(m.polygonVertexIndices.isSharedWith(a.corners));
    // unitQuad sets neither polygroups nor materials, so its one polygon gets -1, meaning none, in
    // both arrays.
    EXPECT_EQ(m.polygroupIndices, QVector<int>{-1});
    EXPECT_EQ(m.materialIndices, QVector<int>{-1});

    const GeomStack copy(m);
    EXPECT_TRUE(copy.normals.isSharedWith(m.normals));
    EXPECT_EQ(copy, m);
}

TEST(GeomStack, AccessorsReadThePolygonArrays)
{
    const GeomStack m = MeshFixtures::mixedWithIsolatedVertex().mesh();
    EXPECT_EQ(m.vertexCount(), 9);
    EXPECT_EQ(m.polygonCount(), 3);
    EXPECT_EQ(m.polygonSize(2), 5);
    // The arguments are the polygon, then the corner within it: corner 2 of polygon 2 is vertex 6,
    // the third of (3, 5, 6, 7, 4).
    EXPECT_EQ(m.polygonVertexIndex(1, 2), 4);
    EXPECT_EQ(m.polygonVertex(2, 2), QVector3D(3.5f, 0.5f, 0));
}

TEST(GeomStack, MaterialIndexByNameFindsTheFirstMatch)
{
    GeomStack m;
    EXPECT_EQ(m.materialIndexByName("skin"), -1);
    m.materialNames = {"cloth", "skin", "skin"};
    EXPECT_EQ(m.materialIndexByName("skin"), 1);
    EXPECT_EQ(m.materialIndexByName("eyes"), -1);
}

TEST(GeomStack, ValidateIndicesReportsTheFirstBadIndex)
{
    struct Case
    {
        QVector<int> corners;
        QVector<int> texCorners;
        bool ok;
        QString message;
    };
    // The first two rows hold the same bad values in opposite order: the one met first decides the
    // message, not its kind.
    const Case cases[] = {
        {{0, -1, 7}, {}, false, "Vertex index can not be negative"},
        {{0, 7, -1}, {}, false, "Invalid vertex index 7 The model only has 3 vertices."},
        {{0, 1, 2}, {}, true, "untouched"},
        {{0, 1, 2}, {0, -3, 0}, false, "Texture coordinate index can not be negative"},
        {{0, 1, 2}, {0, 1, 2}, false, "Invalid texture coordinate index 2 The model only has 2 texture coordinates."},
        // Texture corners walked with the vertex corners' starts must match them one to one.
        {{0, 1, 2}, {0, 1}, false, "The model has 2 texture coordinate indices for 3 polygon corners."},
        {{0, 1, 2}, {0, 1, 1, 0}, false, "The model has 4 texture coordinate indices for 3 polygon corners."},
        // Vertex indices are checked before any texture index.
        {{0, 1, 3}, {-1, 0, 0}, false, "Invalid vertex index 3 The model only has 3 vertices."},
    };
    for (const Case& c : cases) {
        GeomStack m;
        m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        m.texCoords = {{0, 0}, {1, 0}};
        m.polygonVertexIndices = c.corners;
        m.polygonTexCoordIndices = c.texCorners;
        // The preset text shows that a successful check leaves the message as it was.
        QString message = "untouched";
        EXPECT_EQ(m.validateIndices(message), c.ok);
        EXPECT_EQ(message, c.message);
    }
}

TEST(GeomStack, EqualityComparesEveryMember)
{
    const GeomStack a = MeshFixtures::cubeOfQuads().mesh();
    GeomStack b = a;
    EXPECT_TRUE(a == b);
    b.materialLibrary = "cube.mtl";
    EXPECT_FALSE(a == b);
    b = a;
    // Writing through b detaches its vertex array from the one shared with a, so a keeps its old
    // value.
    b.vertices[3].setZ(0.5f);
    EXPECT_FALSE(a == b);
}

TEST(GeomStack, ByteCountsFollowTheArraySizes)
{
    GeomStack empty;
    // With the starts cleared no array adds to the count, and only the fixed 104 bytes are left.
    empty.polygonStarts.clear();
    EXPECT_EQ(empty.bytesUsed(), 104);
    // A 3D vector takes 12 bytes and an index 4, so the sum is 104 + 96 + 96 + 172 = 468.
    const GeomStack cube = MeshFixtures::cubeOfQuads().mesh();
    // 8 vertices and normals, 24 corners, 6 sizes, 7 starts, 6 polygroups.
    EXPECT_EQ(cube.bytesUsed(), 104 + 8 * 12 + 8 * 12 + 4 * (24 + 0 + 6 + 7 + 6));
    EXPECT_GE(cube.bytesReserved(), cube.bytesUsed() - 104);
}

TEST(GeomStackSubMesh, ListedPolygonsComeInListOrderWithCompactedValues)
{
    PolygonArrays a = MeshFixtures::mixedWithIsolatedVertex();
    a.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    // Split by polygon sizes 3, 4 and 5, these are (0, 1, 2), (1, 3, 4, 2) and (3, 0, 1, 2, 4).
    a.texCorners = {0, 1, 2, 1, 3, 4, 2, 3, 0, 1, 2, 4};
    // Only polygon 1 uses group 1, so a sub-mesh without that polygon must lose the name g1.
    a.polygroups = {-1, 1, 0};
    a.materials = {0, 0, 0};
    GeomStack source = a.mesh();
    source.polygroupNames = {"g0", "g1"};
    source.materialNames = {"m"};

    QVector<int> vertexMap;
    const GeomStack sub(source, {2, 0}, &vertexMap);
    // Vertices in order of first use: polygon 2 (3, 5, 6, 7, 4), then 0 (0, 1, 2).
    EXPECT_EQ(vertexMap, (QVector<int>{3, 5, 6, 7, 4, 0, 1, 2}));
    for (int v = 0; v < vertexMap.size(); ++v)
        EXPECT_EQ(sub.vertices[v], source.vertices[vertexMap[v]]);
    EXPECT_EQ(sub.polygonVertexIndices, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sub.polygonSizes, (QVector<int>{5, 3}));
    EXPECT_EQ(sub.polygonStarts, (QVector<int>{0, 5, 8}));
    // Texture corners of polygon 2 are (3, 0, 1, 2, 4), of polygon 0 (0, 1, 2).
    EXPECT_EQ(sub.texCoords, (QVector<QVector2D>{{0, 1}, {0, 0}, {1, 0}, {1, 1}, {0.5f, 0.5f}}));
    // Polygon 0 reuses the coordinates polygon 2 brought in: old indices 0, 1 and 2 already became
    // 1, 2 and 3, so nothing is added twice.
    EXPECT_EQ(sub.polygonTexCoordIndices, (QVector<int>{0, 1, 2, 3, 4, 1, 2, 3}));
    // Polygroups renumbered in order of first use; -1 stays -1.
    EXPECT_EQ(sub.polygroupNames, QVector<QString>{"g0"});
    EXPECT_EQ(sub.polygroupIndices, (QVector<int>{0, -1}));
    EXPECT_TRUE(sub.materialIndices.isEmpty());
    EXPECT_TRUE(sub.materialNames.isEmpty());
    EXPECT_EQ(sub.normals.size(), 8);

    // The caller owns the returned mesh. Unlike the constructor, which leaves the material indices
    // empty, extractSubMesh fills in -1 for each polygon.
    std::unique_ptr<GeomStack> heap(source.extractSubMesh({2, 0}, nullptr));
    EXPECT_EQ(heap->vertices, sub.vertices);
    EXPECT_EQ(heap->materialIndices, (QVector<int>{-1, -1}));
}

TEST(GeomStackSubMesh, ExtractSubMeshKeepsSourceNormalsWhileTheConstructorRecomputes)
{
    PolygonArrays a = unitQuad({0, 1, 2, 3});
    GeomStack source = a.mesh();
    // These normals lie in the quad's own plane, which no computation would give, so copied and
    // recomputed normals can be told apart.
    source.normals = QVector<QVector3D>(4, QVector3D(1, 0, 0));
    std::unique_ptr<GeomStack> kept(source.extractSubMesh({0}, nullptr));
    EXPECT_EQ(kept->normals, QVector<QVector3D>(4, QVector3D(1, 0, 0)));
    EXPECT_EQ(GeomStack(source, {0}, nullptr).normals, QVector<QVector3D>(4, QVector3D(0, 0, 1)));
}

TEST(GeomStackSubMesh, TextureCoordinatesWithoutIndicesAreNotRead)
{
    // Texture coordinates but no texture indices: nothing addresses them, so
    // the sub-mesh gets none instead of reading past the empty index array.
    PolygonArrays a = MeshFixtures::mixedWithIsolatedVertex();
    a.texCoords = {{0, 0}, {1, 1}};
    const GeomStack sub(a.mesh(), {1, 2}, nullptr);
    EXPECT_TRUE(sub.texCoords.isEmpty());
    EXPECT_TRUE(sub.polygonTexCoordIndices.isEmpty());
    // Polygons 1 and 2 have 4 + 5 corners but use only 7 different vertices.
    EXPECT_EQ(sub.vertexCount(), 7);
}

TEST(GeomStackSubMesh, PolygroupIndexOutsideTheNamesBecomesNone)
{
    PolygonArrays a = unitQuad({0, 1, 2, 3});
    // Group 5 has no name in a list of one, so it must not be used to look one up.
    a.polygroups = {5};
    GeomStack source = a.mesh();
    source.polygroupNames = {"only"};
    const GeomStack sub(source, {0}, nullptr);
    EXPECT_EQ(sub.polygroupIndices, QVector<int>{-1});
    EXPECT_TRUE(sub.polygroupNames.isEmpty());
}

TEST(GeomStackStream, ByteArrayRoundTripKeepsEverythingButTheLibrary)
{
    PolygonArrays a = MeshFixtures::mixedWithIsolatedVertex();
    a.texCoords = {{0, 0}, {1, 0}};
    // One texture index for each of the 12 polygon corners, as the mesh's sizes 3 + 4 + 5 require.
    a.texCorners = QVector<int>(12, 1);
    GeomStack source = a.mesh();
    source.polygroupNames = {"a", QString()};
    source.materialNames = {"m"};
    source.materialLibrary = "lib.mtl";

    QByteArray bytes = source.toByteArray();
    QString message = "untouched";
    const GeomStack back(bytes, message);
    EXPECT_EQ(message, "untouched");
    GeomStack expected = source;
    // The stream does not carry the material library, so it is cleared before the comparison;
    // every other member must match.
    expected.materialLibrary.clear();
    EXPECT_EQ(back, expected);
}

TEST(GeomStackStream, EmptyMeshWritesElevenZeroCounts)
{
    GeomStack empty;
    // An entry left in the starts would make their count nonzero; without it, eleven counts of 4
    // bytes give the 44 zero bytes.
    empty.polygonStarts.clear();
    EXPECT_EQ(empty.toByteArray(), QByteArray(44, '\0'));
}

TEST(GeomStackStream, LayoutIsBigEndianCountsAndDoubles)
{
    GeomStack m;
    m.polygonStarts.clear();
    m.vertices = {{1.0f, 2.0f, -0.5f}};
    const QByteArray bytes = m.toByteArray();
    // The vertex count and three doubles take 4 + 24 bytes, and the ten other arrays write a zero
    // count of 4 bytes each: 68 in all.
    ASSERT_EQ(bytes.size(), 4 + 24 + 10 * 4);
    // Count 1, then 1.0, 2.0 and -0.5 as big-endian IEEE doubles.
    const QByteArray expected = QByteArray::fromHex("00000001"
                                                    "3ff0000000000000"
                                                    "4000000000000000"
                                                    "bfe0000000000000");
    EXPECT_EQ(bytes.left(28), expected);
}

TEST(GeomStackStream, TruncatedBytesKeepArraysBeforeTheDamage)
{
    GeomStack source = MeshFixtures::cubeOfQuads().mesh();
    // One texture coordinate puts a second complete array between the vertices and the cut.
    source.texCoords = {{0, 0}};
    QByteArray bytes = source.toByteArray();
    // Cut inside the normals: vertices (4 + 8 * 24) and texture coordinates
    // (4 + 16) complete, the normals' count and half a vector.
    bytes.truncate(4 + 8 * 24 + 4 + 16 + 4 + 12);
    QString message;
    const GeomStack back(bytes, message);
    EXPECT_EQ(message, "Cannot create GeomStack: byteStream reading error");
    EXPECT_EQ(back.vertices, source.vertices);
    EXPECT_EQ(back.texCoords, source.texCoords);
    // The array that was being read when the data ran out comes back empty, not half filled, and
    // so do those after it.
    EXPECT_TRUE(back.normals.isEmpty());
    EXPECT_TRUE(back.polygonVertexIndices.isEmpty());
    EXPECT_TRUE(back.polygonStarts.isEmpty());
}

TEST(GeomStackStream, DamagedCountsFailWithoutHugeReservations)
{
    // Counts far beyond the data (or beyond what an array can hold) are
    // refused by the data left, not trusted for a reservation.
    const char* damaged[] = {"7fffffff", "fffffff0",
                             "00000000"
                             "40000000"
                             "3ff0000000000000"};
    // The first two inputs damage the leading vertex count. The third has zero vertices, then
    // claims 0x40000000 texture coordinates with just one double behind it, so the second array is
    // tested as well.
    for (const char* hex : damaged) {
        SCOPED_TRACE(hex);
        QByteArray bytes = QByteArray::fromHex(hex);
        QString message;
        const GeomStack back(bytes, message);
        EXPECT_EQ(message, "Cannot create GeomStack: byteStream reading error");
        EXPECT_TRUE(back.vertices.isEmpty());
        EXPECT_TRUE(back.texCoords.isEmpty());
        EXPECT_TRUE(back.materialNames.isEmpty());
    }
}
