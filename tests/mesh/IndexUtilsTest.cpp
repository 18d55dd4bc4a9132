/*
 * Checks functions that work on polygon meshes stored as flat arrays. A corner array holds the
 * vertex index at each polygon corner, and a starts array has one entry more than there are
 * polygons, so polygon p covers corners starts[p] up to but not including starts[p + 1]. Small
 * hand-numbered meshes and fixture grids go through the triangulation, selection, normal, edge and
 * neighbour functions, and the expected numbers follow from the order in which polygons are added.
 * One neighbour test instead rebuilds the answer with sets over random polygons.
 */
#include "mesh/IndexUtils.h"

#include "mesh/MaskUtils.h"
#include "tests/mesh/MeshFixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace GeometryStack2;
using MeshFixtures::PolygonArrays;

namespace {

// Copies row r in its stored order, so comparing the result with a literal list also checks the
// order of the entries and that none is repeated.
std::vector<int> rowEntries(const Velm::VCompressedRows<int>& table, int r)
{
    return std::vector<int>(table.rowBegin(r), table.rowEnd(r));
}

// A starts array with no polygons still holds its opening 0, which is also its closing entry. An
// empty array is a different case, and validateCornerArrays is expected to reject it.
const QVector<int> kNoPolygons{0};

// Two triangles (0, 1, 2) and (2, 1, 3) sharing the edge 1-2.
PolygonArrays twoTriangles()
{
    PolygonArrays a;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    a.addPolygon({0, 1, 2});
    a.addPolygon({2, 1, 3});
    return a;
}

// Compares by component with a tolerance, because scaling a normal to unit length can leave
// rounding errors that an exact comparison would reject.
void expectNearPoint(const QVector3D& actual, const QVector3D& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6f);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6f);
    EXPECT_NEAR(actual.z(), expected.z(), 1e-6f);
}

} // namespace

TEST(IndexUtilsEmpty, MeshWithoutPolygonsGivesEmptyResults)
{
    EXPECT_EQ(countTriangles(kNoPolygons), 0);
    EXPECT_TRUE(triangulatePolygons({}, kNoPolygons).isEmpty());
    EXPECT_TRUE(cornerIdentityIndices(kNoPolygons).isEmpty());
    EXPECT_TRUE(polygonSizesFromStarts(kNoPolygons).isEmpty());
    EXPECT_TRUE(findPolygonsWithRepeatedVertices({}, kNoPolygons, 3).isEmpty());
    // The row count comes from the vertex count and not from the corners, so three unused vertices
    // still get three empty rows.
    const Velm::VCompressedRows<int> rows = buildVertexNeighbours({}, kNoPolygons, 3);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_TRUE(rows.items.empty());
    // A vertex without corners must come out false, although "all its corners are selected" would
    // hold trivially for it.
    EXPECT_EQ(polygonMaskToInnerVertexMask({}, {}, kNoPolygons, 2), (QVector<bool>{false, false}));
    EXPECT_TRUE(polygonMaskToInnerVertexMask({}, {}, kNoPolygons, 0).isEmpty());
}

TEST(IndexUtilsTriangles, FanTrianglesStartAtTheFirstCorner)
{
    // A quad, a pentagon and a two-corner polygon.
    const QVector<int> values{0, 1, 2, 3, 5, 6, 7, 8, 9, 4, 4};
    const QVector<int> starts{0, 4, 9, 11};
    // The stale 99 shows that the output list is replaced, not appended to.
    QVector<int> trianglePolygons{99};
    // Each fan keeps the polygon's first corner: the pentagon 5..9 gives (5, 6, 7), (5, 7, 8) and
    // (5, 8, 9). The two-corner polygon gives no triangle, so polygon 2 is absent from
    // trianglePolygons.
    EXPECT_EQ(triangulatePolygons(values, starts, &trianglePolygons),
              (QVector<int>{0, 1, 2, 0, 2, 3, 5, 6, 7, 5, 7, 8, 5, 8, 9}));
    EXPECT_EQ(trianglePolygons, (QVector<int>{0, 0, 1, 1, 1}));
    // The expected count equals the corners minus twice the polygons, here 11 - 2 * 3 = 5.
    EXPECT_EQ(countTriangles(starts), 5);
    // A single-corner polygon subtracts one.
    EXPECT_EQ(countTriangles({0, 3, 4}), 0);
    EXPECT_EQ(triangleStarts(2), (QVector<int>{0, 3, 6}));
    EXPECT_EQ(cornerIdentityIndices({0, 2, 5}), (QVector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(polygonSizesFromStarts(starts), (QVector<int>{4, 5, 2}));
}

TEST(IndexUtilsSelections, PolygonListsBecomeCornerAndVertexSelections)
{
    const PolygonArrays a = MeshFixtures::mixedWithIsolatedVertex();
    // Corners: polygon 0 = 0..2, polygon 1 = 3..6, polygon 2 = 7..11.
    EXPECT_EQ(cornersOfPolygons(a.starts, {2, 0, 2}), (QVector<int>{0, 1, 2, 7, 8, 9, 10, 11}));
    // The last argument is the value written for the listed polygons, and the rest get the
    // opposite. Here corners 3..6 become false.
    EXPECT_EQ(polygonListToCornerMask(a.starts, {1}, false),
              (QVector<bool>{true, true, true, false, false, false, false, true, true, true, true, true}));
    EXPECT_EQ(verticesOfPolygons(a.corners, a.starts, 9, {2, 0}), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(verticesOfPolygons(a.corners, a.starts, 9, {1, 1}), (QVector<int>{1, 2, 3, 4}));
    const QVector<bool> quadVertices{false, true, true, true, true, false, false, false, false};
    // The two overloads take their arguments in different orders: list, starts, corners here, but
    // corners, starts, count, list in the next call. All these arrays are QVector<int>, so swapped
    // ones would still compile.
    EXPECT_EQ(polygonListToVertexMask(QVector<int>{1}, a.starts, a.corners, 9), quadVertices);
    EXPECT_EQ(polygonListToVertexMask(a.corners, a.starts, 9, {1}, false), invertMask(quadVertices));
    EXPECT_EQ(polygonMaskToVertexMask({false, true, false}, a.corners, a.starts, 9), quadVertices);
    // The counts add up to the 12 corners. Vertex 8 belongs to no polygon and must still get an
    // entry, 0.
    EXPECT_EQ(vertexCornerCounts(a.corners, a.starts, 9), (QVector<int>{1, 2, 2, 2, 2, 1, 1, 1, 0}));
}

TEST(IndexUtilsSelections, InnerVerticesHaveEveryCornerInTheSelection)
{
    // In a 4 x 4 grid with the middle 2 x 2 block selected, only the centre
    // vertex (2, 2) has all its corners selected.
    const PolygonArrays grid = MeshFixtures::quadGrid(4, 4);
    // Polygons are numbered row by row, 4 to a row, so the block is polygons 5, 6, 9 and 10.
    // Vertices come 5 to a row, which puts the centre vertex at 2 * 5 + 2 = 12.
    QVector<bool> selected(16, false);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i)
            selected[j * 4 + i] = true;
    const QVector<bool> inner = polygonMaskToInnerVertexMask(selected, grid.corners, grid.starts, 25);
    EXPECT_EQ(maskToIndices(inner, true), QVector<int>{2 * 5 + 2});
    // A corner grid polygon makes its outer corner vertex inner.
    QVector<bool> corner(16, false);
    // Vertex 0 has a single corner, in polygon 0. The other three vertices of that polygon also
    // belong to unselected neighbours and stay out.
    corner[0] = true;
    EXPECT_EQ(maskToIndices(polygonMaskToInnerVertexMask(corner, grid.corners, grid.starts, 25), true),
              QVector<int>{0});
}

TEST(IndexUtilsRepeats, PolygonsUsingAValueTwiceAreFlagged)
{
    struct Case
    {
        QVector<int> values;
        QVector<int> sizes;
        QVector<bool> expected;
    };
    const Case cases[] = {
        {{3, 4, 3, 5}, {4}, {true}}, // not adjacent
        {{3, 4, 5}, {3}, {false}},
        {{1, 1, 2}, {3}, {true}},                        // adjacent
        {{0, 1, 2, 2, 1, 0, 3}, {3, 4}, {false, false}}, // values reused across polygons only
        {{0, 1, 2, 0, 5, 6, 5}, {3, 4}, {false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findPolygonsWithRepeatedVertices(c.values, MeshFixtures::startsFromSizes(c.sizes), 7), c.expected);
}

TEST(IndexUtilsNormals, FaceNormalIsTheUnitCrossProduct)
{
    expectNearPoint(computeFaceNormal({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    expectNearPoint(computeFaceNormal({2, 0, 0}, {0, 2, 0}), {0, 0, 1});
    // The raw cross product is (1.5, 0, 0), so this fails if the result is not scaled to unit
    // length.
    expectNearPoint(computeFaceNormal({0, 3, 0}, {0, 0, 0.5f}), {1, 0, 0});
    // Parallel edges have a zero cross product. The result must be the zero vector and not a
    // division by zero length.
    EXPECT_EQ(computeFaceNormal({1, 1, 0}, {2, 2, 0}), QVector3D());
}

TEST(IndexUtilsNormals, CornerNormalsOfACubeAreTheFaceNormals)
{
    const PolygonArrays cube = MeshFixtures::cubeOfQuads();
    const QVector<QVector3D> normals = computeCornerNormals(cube.vertices, cube.corners, cube.starts);
    ASSERT_EQ(normals.size(), 24);
    // Outward normal of each face, from the fixture's construction.
    const QVector3D faces[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    // Each face contributes four consecutive corners, so c / 4 is the face of corner c.
    for (int c = 0; c < 24; ++c)
        expectNearPoint(normals[c], faces[c / 4]);

    // Degenerate corners: a two-corner polygon, and a corner whose next and
    // previous vertices coincide.
    PolygonArrays a;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.addPolygon({0, 1});
    // The first polygon takes corners 0 and 1, so this one starts at corner 2. Corner 3 is vertex
    // 1 with vertex 0 on both sides, which makes its two edges parallel.
    a.addPolygon({0, 1, 0, 2});
    const QVector<QVector3D> degenerate = computeCornerNormals(a.vertices, a.corners, a.starts);
    EXPECT_EQ(degenerate[0], QVector3D());
    EXPECT_EQ(degenerate[1], QVector3D());
    EXPECT_EQ(degenerate[3], QVector3D());
}

TEST(IndexUtilsEdges, TwinsLinkCornersOfTheSharedEdge)
{
    const PolygonArrays a = twoTriangles();
    // Corner 1 runs 1 -> 2, corner 3 runs 2 -> 1.
    EXPECT_EQ(cornerTwins(a.corners, a.starts, true), (QVector<int>{-1, 3, -1, 1, -1, -1}));
    // The flag makes no difference while an edge has at most two uses. The next test has a third.
    EXPECT_EQ(cornerTwins(a.corners, a.starts, false), (QVector<int>{-1, 3, -1, 1, -1, -1}));
    EXPECT_EQ(boundaryCorners(a.corners, a.starts), (QVector<int>{0, 2, 4, 5}));
    // All four vertices are expected, since 1 and 2 also end boundary edges although the edge
    // between them is shared.
    EXPECT_EQ(boundaryVertexMask(4, a.corners, a.starts), QVector<bool>(4, true));
}

TEST(IndexUtilsEdges, ThirdUseOfAnEdgeDependsOnPairsOnly)
{
    PolygonArrays a;
    // Only the connectivity matters here, so the positions stay at zero. Vertex 5 is in no polygon
    // and must not be marked as boundary.
    a.vertices = QVector<QVector3D>(6);
    a.addPolygon({0, 1, 2});
    a.addPolygon({1, 0, 3});
    a.addPolygon({0, 1, 4});
    // Edge 0-1 is used by corners 0, 3 and 6.
    const QVector<int> pairs = cornerTwins(a.corners, a.starts, true);
    EXPECT_EQ(pairs[0], 3);
    EXPECT_EQ(pairs[3], 0);
    // With pairs only, corners 0 and 3 are taken and the third use stays without a twin.
    EXPECT_EQ(pairs[6], -1);
    const QVector<int> all = cornerTwins(a.corners, a.starts, false);
    EXPECT_EQ(all[0], 3);
    EXPECT_EQ(all[3], 0);
    // Without that limit corner 6 points to corner 0 while corner 0 still points to 3, so the twin
    // relation is no longer symmetric.
    EXPECT_EQ(all[6], 0);
    // The third use counts as boundary for the vertex mask, not for the
    // boundary corners.
    EXPECT_EQ(boundaryCorners(a.corners, a.starts), (QVector<int>{1, 2, 4, 5, 7, 8}));
    const QVector<bool> boundary = boundaryVertexMask(6, a.corners, a.starts);
    EXPECT_EQ(boundary, (QVector<bool>{true, true, true, true, true, false}));
}

TEST(IndexUtilsEdges, GridBoundaryIsItsOuterRing)
{
    const int n = 5;
    const PolygonArrays grid = MeshFixtures::quadGrid(n, n);
    // Each of the four sides has n edges with a polygon on one side only, 20 in total.
    EXPECT_EQ(boundaryCorners(grid.corners, grid.starts).size(), 4 * n);
    const QVector<bool> mask = boundaryVertexMask((n + 1) * (n + 1), grid.corners, grid.starts);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            EXPECT_EQ(mask[j * (n + 1) + i], i == 0 || j == 0 || i == n || j == n) << i << "," << j;
}

TEST(IndexUtilsNeighbours, RowsListEachEdgeNeighbourOnceInAscendingOrder)
{
    const PolygonArrays a = twoTriangles();
    const Velm::VCompressedRows<int> rows = buildVertexNeighbours(a.corners, a.starts, 5);
    EXPECT_EQ(rowEntries(rows, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(rowEntries(rows, 1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(rowEntries(rows, 2), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(rowEntries(rows, 3), (std::vector<int>{1, 2}));
    EXPECT_TRUE(rowEntries(rows, 4).empty());
}

TEST(IndexUtilsNeighbours, MatchBruteForceOnRandomPolygons)
{
    // The fixed seed makes the same polygons on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    PolygonArrays a;
    const int vertexCount = 40;
    for (int p = 0; p < 200; ++p) {
        // Sizes run from 1 to 5, so single-corner and two-corner polygons are covered as well as
        // repeated vertices.
        const int n = 1 + int(random.bounded(5));
        for (int k = 0; k < n; ++k)
            a.corners.append(int(random.bounded(vertexCount)));
        a.sizes.append(n);
        // Recording the end after the corners are added makes it the start of the next polygon.
        // This relies on a new PolygonArrays already holding the opening 0.
        a.starts.append(a.corners.size());
    }
    std::vector<std::set<int>> expected(vertexCount);
    for (int p = 0; p < a.sizes.size(); ++p)
        for (int k = 0; k < a.sizes[p]; ++k) {
            const int u = a.corners[a.starts[p] + k];
            // The modulo closes the polygon from its last corner to its first. A single corner
            // meets itself there and is dropped by the u != v test.
            const int v = a.corners[a.starts[p] + (k + 1) % a.sizes[p]];
            if (u != v) {
                expected[u].insert(v);
                expected[v].insert(u);
            }
        }
    const Velm::VCompressedRows<int> rows = buildVertexNeighbours(a.corners, a.starts, vertexCount);
    for (int v = 0; v < vertexCount; ++v)
        EXPECT_EQ(rowEntries(rows, v), std::vector<int>(expected[v].begin(), expected[v].end())) << v;
}

TEST(IndexUtilsNeighbours, RepeatedAdjacentCornerDoesNotMakeAVertexItsOwnNeighbour)
{
    PolygonArrays a;
    // The edges are 0-0, 0-1, 1-2 and 2-0. The first must be ignored, or row 0 would contain 0.
    a.addPolygon({0, 0, 1, 2});
    const Velm::VCompressedRows<int> rows = buildVertexNeighbours(a.corners, a.starts, 3);
    EXPECT_EQ(rowEntries(rows, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(rowEntries(rows, 1), (std::vector<int>{0, 2}));
}

TEST(IndexUtilsValidation, CornerArraysAreCheckedAgainstStartsAndRange)
{
    struct Case
    {
        QVector<int> values;
        QVector<int> starts;
        bool ok;
    };
    const Case cases[] = {
        {{0, 1, 2}, {0, 3}, true},        {{}, {0}, true}, {{}, {}, false}, // no closing entry
        {{0, 1, 2}, {1, 3}, false},                                         // does not start at 0
        {{0, 1, 2}, {0, 4}, false},                                         // ends past the corners
        {{0, 1, 2}, {0, 2, 1, 3}, false},                                   // decreasing
        {{0, 1, 3}, {0, 3}, false},                                         // value too large
        {{0, -1, 2}, {0, 3}, false},                                        // negative value
    };
    for (const Case& c : cases) {
        QString message;
        // With 3 vertices the valid corner values are 0 to 2. The size after << only labels a
        // failing case.
        EXPECT_EQ(validateCornerArrays(c.values, c.starts, 3, &message), c.ok) << c.values.size();
        // A message must be present exactly when the arrays are refused.
        EXPECT_EQ(message.isEmpty(), c.ok);
    }
}
