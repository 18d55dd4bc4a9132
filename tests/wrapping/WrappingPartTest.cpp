// The part of the base mesh a wrapping fits, its exclusion flags and the
// merge of its positions back into the whole mesh, on a strip of three quads
// and a triangle whose numbering is written out by hand below.
#include "wrapping/WrappingPart.h"

#include <gtest/gtest.h>

namespace {

// Vertices 0..7 along two rows (x = 0..3, y = 0 and 1), quads q0 (0,1,5,4),
// q1 (1,2,6,5), q2 (2,3,7,6), and triangle t3 (3, 8, 7) with vertex 8 at x = 4.
GeometryStack2::GeomStackTriangulated strip()
{
    QVector<QVector3D> vertices;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            vertices << QVector3D(x, y, 0);
    vertices << QVector3D(4, 0.5f, 0);
    const QVector<int> corners{0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 8, 7};
    const QVector<int> sizes{4, 4, 4, 3};
    const QVector<int> starts{0, 4, 8, 12, 15};
    return GeometryStack2::GeomStackTriangulated(vertices, corners, sizes, starts, {}, {}, {}, {0, 1, 1, 0},
                                                 {"left", "right"}, {}, {}, QString());
}

} // namespace

TEST(WrappingPart, HoldsTheSelectedPolygonsWithTheirVerticesInBaseOrder)
{
    const GeometryStack2::GeomStackTriangulated base = strip();
    const Wrapping::WrappingPart part = Wrapping::buildWrappingPart(base, {false, true, false, true});

    EXPECT_EQ(part.polygons, (QVector<int>{1, 3}));
    // Used vertices 1, 2, 3, 5, 6, 7, 8 in ascending order.
    EXPECT_EQ(part.vertexMap, (QVector<int>{-1, 0, 1, 2, -1, 3, 4, 5, 6}));
    ASSERT_EQ(part.mesh->vertices.size(), 7);
    EXPECT_EQ(part.mesh->vertices[6], QVector3D(4, 0.5f, 0));
    // q1 (1,2,6,5) and t3 (3,8,7) renumbered.
    EXPECT_EQ(part.mesh->polygonVertexIndices, (QVector<int>{0, 1, 4, 3, 2, 6, 5}));
    EXPECT_EQ(part.mesh->polygonStarts, (QVector<int>{0, 4, 7}));
    EXPECT_EQ(part.mesh->polygroupIndices, (QVector<int>{1, 0}));
    EXPECT_EQ(part.mesh->polygroupNames, (QVector<QString>{"left", "right"}));
    EXPECT_EQ(part.mesh->triangleCount(), 3);
    EXPECT_TRUE(part.mesh->texCoords.isEmpty());
}

TEST(WrappingPart, ExcludesTheVerticesOfFlaggedPolygonsInsideThePartOnly)
{
    const GeometryStack2::GeomStackTriangulated base = strip();
    const Wrapping::WrappingPart part = Wrapping::buildWrappingPart(base, {true, true, false, false});
    // q0 is flagged and selected; q2 is flagged but outside the part.
    const QVector<char> flags = Wrapping::partExclusionFlags(part, {true, false, true, false});
    // Part vertices: 0, 1, 2, 4, 5, 6; q0 uses base 0, 1, 5, 4.
    EXPECT_EQ(flags, (QVector<char>{1, 1, 0, 1, 1, 0}));
}

TEST(WrappingPart, MergeMovesPartVerticesAndKeepsTheOthers)
{
    const GeometryStack2::GeomStackTriangulated base = strip();
    const Wrapping::WrappingPart part = Wrapping::buildWrappingPart(base, {false, false, false, true});
    QVector<QVector3D> moved;
    for (const QVector3D& v : part.mesh->vertices)
        moved << v + QVector3D(0, 0, 1);

    QVector<QVector3D> merged;
    ASSERT_TRUE(Wrapping::mergePartVertices(base.vertices, moved, part.vertexMap, merged));
    for (int i = 0; i < base.vertices.size(); ++i) {
        const bool inPart = i == 3 || i == 7 || i == 8;
        EXPECT_EQ(merged[i], base.vertices[i] + QVector3D(0, 0, inPart ? 1 : 0)) << i;
    }
    // A list of another length leaves the base mesh as it is.
    moved.removeLast();
    EXPECT_FALSE(Wrapping::mergePartVertices(base.vertices, moved, part.vertexMap, merged));
    EXPECT_EQ(merged, base.vertices);
}

TEST(WrappingPart, FlagsOfAnotherPolygonCountAreNotTaken)
{
    const GeometryStack2::GeomStackTriangulated base = strip();
    EXPECT_EQ(Wrapping::polygonFlagsOf(base, {true, false, true, false}, "test"),
              (QVector<bool>{true, false, true, false}));
    // Flags of the mesh before a repair removed a polygon.
    EXPECT_EQ(Wrapping::polygonFlagsOf(base, {true, true, true, true, true}, "test"), QVector<bool>(4, false));
}
