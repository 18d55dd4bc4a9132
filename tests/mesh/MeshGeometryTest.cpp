/*
 * Checks the small helpers for transforming points and normals, for colours, and for the index
 * lists that describe edges, outlines and selections. Inputs are small enough that the results can
 * be worked out by hand; results that pass through rotation or normalisation are compared within a
 * tolerance. The list tests depend on how polygons are laid out as corners, edges and triangles,
 * and the outline test checks its pairs against the triangulation actually produced.
 */
#include "mesh/MeshGeometry.h"

#include "mesh/GeomStack.h"
#include "mesh/IndexUtils.h"
#include "mesh/MaskUtils.h"
#include "tests/mesh/MeshFixtures.h"

#include <gtest/gtest.h>

using namespace GeometryStack2;

namespace {

void expectNearVector(const QVector3D& actual, const QVector3D& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5f);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5f);
    EXPECT_NEAR(actual.z(), expected.z(), 1e-5f);
}

} // namespace

TEST(MeshGeometryTransforms, IdentityLeavesArraysSharedAndUntouched)
{
    const QVector<QVector3D> points{{1, 2, 3}};
    const QVector<QVector3D> same = transformPoints(QMatrix4x4(), points);
    // isSharedWith holds only while both vectors use one buffer. The identity must therefore
    // return before any writable access, which would detach the copy even if no value changed.
    EXPECT_TRUE(same.isSharedWith(points));
    QVector<QVector3D> inPlace = points;
    transformPointsInPlace(QMatrix4x4(), inPlace);
    transformNormalsInPlace(QMatrix4x4(), inPlace);
    EXPECT_TRUE(inPlace.isSharedWith(points));
}

TEST(MeshGeometryTransforms, PointsMapAffinelyAndProjectively)
{
    QMatrix4x4 shift;
    shift.translate(1, 2, 3);
    EXPECT_EQ(transformPoints(shift, {{0, 0, 0}}), QVector<QVector3D>{QVector3D(1, 2, 3)});

    QMatrix4x4 turn;
    turn.rotate(90, 0, 0, 1);
    QVector<QVector3D> points{{1, 0, 0}};
    transformPointsInPlace(turn, points);
    expectNearVector(points[0], {0, 1, 0});

    // A projective matrix divides by w.
    QMatrix4x4 projective;
    projective(3, 3) = 2.0f;
    // Setting the last diagonal element to 2 makes w equal 2, so (2, 4, 6) is halved.
    expectNearVector(transformPoints(projective, {{2, 4, 6}})[0], {1, 2, 3});
}

TEST(MeshGeometryTransforms, NormalsUseTheInverseTranspose)
{
    QMatrix4x4 stretch;
    stretch.scale(2, 1, 1);
    // The plane x = y has normal (1, -1, 0); stretched along x it becomes the
    // plane x = 2y, whose normal is (1, -2, 0) / sqrt(5).
    const QVector<QVector3D> normals = transformNormals(stretch, {QVector3D(1, -1, 0).normalized()});
    expectNearVector(normals[0], QVector3D(1, -2, 0).normalized());
    // The inverse transpose of a stretch by 2 along x halves x, so (1, 1, 0) becomes (0.5, 1, 0),
    // which the array forms then bring to unit length.
    QVector<QVector3D> inPlace{{1, 1, 0}};
    transformNormalsInPlace(stretch, inPlace);
    expectNearVector(inPlace[0], QVector3D(0.5f, 1, 0).normalized());
    // The single-normal form is not normalised.
    expectNearVector(transformNormal({1, 1, 0}, stretch), {0.5f, 1, 0});
}

TEST(MeshGeometryTransforms, ScalingMultipliesEveryCoordinate)
{
    EXPECT_EQ(scalePoints(2.0, {{1, -2, 0.5f}}), QVector<QVector3D>{QVector3D(2, -4, 1)});
    QVector<QVector3D> points{{1, 1, 1}};
    scalePointsInPlace(0.5, points);
    EXPECT_EQ(points[0], QVector3D(0.5f, 0.5f, 0.5f));
}

TEST(MeshGeometryColours, HuePaletteStartsWithTheBaseColour)
{
    const QColor base = QColor::fromHslF(0.5, 0.6, 0.4, 0.8);
    EXPECT_EQ(makeHuePalette(1, base), QVector<QColor>{base});
    // A count of 0 gives the same single base colour as a count of 1, so the palette is not empty.
    EXPECT_EQ(makeHuePalette(0, base), QVector<QColor>{base});
    const QVector<QColor> palette = makeHuePalette(3, base);
    ASSERT_EQ(palette.size(), 3);
    EXPECT_EQ(palette[0], base);
    // The entries after the base start at hue 0 and, for a palette of three, step by 1/3.
    // Saturation, lightness and alpha are those of the base.
    const float hues[2] = {0.0f, 1.0f / 3.0f};
    for (int i = 0; i < 2; ++i) {
        const QColor c = palette[i + 1];
        EXPECT_NEAR(c.hslHueF(), hues[i], 1e-3);
        EXPECT_NEAR(c.hslSaturationF(), 0.6, 1e-3);
        EXPECT_NEAR(c.lightnessF(), 0.4, 1e-3);
        EXPECT_NEAR(c.alphaF(), 0.8, 1e-3);
    }
    // Colour channels are scaled to 0..1, 51 / 255 being 0.2, whereas byteToFloat below converts
    // without scaling.
    expectNearVector(colorToVector3D(QColor(255, 0, 51)), {1, 0, 0.2f});
    EXPECT_EQ(byteToFloat(200), 200.0f);
    EXPECT_EQ(negate(5), -5);
}

TEST(MeshGeometryLists, PolygroupValuesAreRepeatedPerTriangleCorner)
{
    // The second list gives the polygon of each triangle: one triangle of polygon 0 yields three
    // sevens, two of polygon 1 yield six threes.
    EXPECT_EQ(expandPolygonValuesToCorners({7, 3}, {0, 1, 1}), (QVector<float>{7, 7, 7, 3, 3, 3, 3, 3, 3}));
}

TEST(MeshGeometryLists, EdgePairsAndSelectionsUseTheirNumberings)
{
    EXPECT_EQ(polygonEdgeVertexPairs({4, 5, 6}, {0, 3}), (QVector<float>{4, 5, 5, 6, 6, 4}));
    // Every edge takes two entries, so polygon 1 with corners 3 to 5 owns entries 6 to 11. In the
    // triangle numbering below it owns triangle 2, entries 6 to 8.
    EXPECT_EQ(selectedEdgeCorners({false, true}, {0, 3, 6}), (QVector<int>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(selectedTriangleCorners({false, true}, {0, 0, 1}), (QVector<int>{6, 7, 8}));
}

TEST(MeshGeometryLists, OutlinePairsJoinTheOutlineCornersOfTheFan)
{
    // For every polygon, the outline pairs must name the triangle corners
    // that hold consecutive polygon corners, checked against the actual fan.
    const QVector<int> sizes{3, 4, 5, 2};
    const QVector<int> starts = MeshFixtures::startsFromSizes(sizes);
    // Triangulating corner numbers instead of vertex indices lets each triangle corner tell which
    // polygon corner it holds.
    const QVector<int> triangleCorners = triangulatePolygons(cornerIdentityIndices(starts), starts);
    const QVector<int> pairs = polygonOutlineCornerPairs(sizes);
    // The quad's fan is 0, 1, 2 and 0, 2, 3. Entries 4, 5 and 3 of it hold corners 2, 3 and 0, so
    // the last two pairs are the edges 2-3 and 3-0, and the diagonal is left out.
    EXPECT_EQ(polygonOutlineCornerPairs({4}), (QVector<int>{0, 1, 1, 2, 4, 5, 5, 3}));
    // The two-corner polygon has no triangles and gets no pairs.
    ASSERT_EQ(pairs.size(), 2 * (3 + 4 + 5));
    int pair = 0;
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < sizes[p]; ++k, ++pair) {
            const int a = triangleCorners[pairs[2 * pair]];
            const int b = triangleCorners[pairs[2 * pair + 1]];
            const int from = starts[p] + k;
            const int to = starts[p] + (k + 1) % sizes[p];
            EXPECT_TRUE((a == from && b == to) || (a == to && b == from)) << "polygon " << p << " edge " << k;
        }
    }
}

TEST(MeshGeometryLists, CountsFirstCornersAndMeshMask)
{
    EXPECT_EQ(countTrianglesFromSizes({3, 4, 5}), 6);
    // Unlike a starts array, this list has no closing total of 11.
    EXPECT_EQ(polygonFirstCorners({3, 4, 4}), (QVector<int>{0, 3, 7}));
    EXPECT_EQ(
        maskToIndices(polygonMaskToVertexMask(MeshFixtures::mixedWithIsolatedVertex().mesh(), {true, false, false})),
        (QVector<int>{0, 1, 2}));
}
