/*
 * Checks how polygons are grouped into connected components, where two polygons belong together as
 * soon as they share a vertex. The meshes are flat corner and start arrays; buildVertexPolygons
 * turns them into a table from vertex to polygons, which the numbering, counting and flood fill
 * then take together with the same arrays, so the table has to be rebuilt whenever a corner
 * changes. The extraction test uses such arrays without a table. Expected values are written by
 * hand or worked out separately from the tested functions, and the test on a mesh from disk is
 * skipped when that mesh cannot be opened.
 */
#include "mesh/MeshComponents.h"

#include "tests/mesh/MeshFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace GeometryStack2;
using MeshFixtures::PolygonArrays;

namespace {

std::vector<int> componentRow(const Velm::VCompressedRows<int>& table, int r)
{
    return std::vector<int>(table.rowBegin(r), table.rowEnd(r));
}

// Builds the table afresh on each call, so a test may edit a.corners between two calls and get the
// answer for the edited mesh. The row count comes from a.vertices.size(), which is why tests size
// that array even when positions do not matter.
QVector<int> components(const PolygonArrays& a, int* count)
{
    const auto table = buildVertexPolygons(a.corners, a.starts, a.vertices.size());
    return computePolygonComponents(a.corners, a.starts, table, count);
}

} // namespace

TEST(MeshComponentsTable, RowsListPolygonsAscendingWithRepeats)
{
    PolygonArrays a;
    a.vertices = QVector<QVector3D>(6);
    a.addPolygon({4, 1, 2});
    // Vertex 4 occurs twice in polygon 1, so polygon 1 stands twice in row 4, giving {0, 1, 1, 2}.
    // Code that walks a row has to expect such repeats.
    a.addPolygon({2, 4, 3, 4});
    a.addPolygon({0, 4, 1});
    const auto table = buildVertexPolygons(a.corners, a.starts, 6);
    EXPECT_EQ(componentRow(table, 4), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(componentRow(table, 2), (std::vector<int>{0, 1}));
    EXPECT_TRUE(componentRow(table, 5).empty());
}

TEST(MeshComponents, MeshWithoutPolygonsHasNoComponents)
{
    PolygonArrays a;
    a.vertices = QVector<QVector3D>(3);
    // Starting from -1 shows that the call itself writes the zero.
    int count = -1;
    EXPECT_TRUE(components(a, &count).isEmpty());
    EXPECT_EQ(count, 0);
    // The rows follow the vertex count alone: three vertices give three rows even without a single
    // corner.
    EXPECT_EQ(buildVertexPolygons({}, a.starts, 3).rowCount(), 3);
}

TEST(MeshComponents, SharingOneVertexConnects)
{
    PolygonArrays a;
    a.vertices = QVector<QVector3D>(12);
    a.addPolygon({0, 1, 2, 3});
    a.addPolygon({4, 5, 6, 7});
    a.addPolygon({8, 9, 10, 11});
    int count = 0;
    EXPECT_EQ(components(a, &count), (QVector<int>{0, 1, 2}));
    EXPECT_EQ(count, 3);
    // Each quad takes four corners, so corner 10 is the third one of polygon 2, and vertex 3 is
    // the last one of polygon 0. Polygon 2 therefore takes over number 0 and the count drops from
    // 3 to 2.
    a.corners[10] = 3; // polygon 2 now touches polygon 0 at one vertex
    EXPECT_EQ(components(a, &count), (QVector<int>{0, 1, 0}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(countPolygonComponents(a.corners, a.starts, buildVertexPolygons(a.corners, a.starts, 12)), 2);
}

TEST(MeshComponents, ShuffledDisjointPiecesComeOutAsThePieces)
{
    // Five grids of different sizes, their polygons and vertices shuffled
    // together; component numbers must follow each piece's lowest polygon.
    QRandomGenerator random(3);
    PolygonArrays pieces;
    QVector<int> pieceOfPolygon;
    for (int piece = 0; piece < 5; ++piece) {
        const PolygonArrays grid = MeshFixtures::quadGrid(2 + piece, 3);
        // Must be read before the grid's vertices are appended, as it is the offset of this
        // piece's indices. The first grid has 3 * 4 = 12 vertices, so the second piece starts at
        // 12.
        const int base = pieces.vertices.size();
        pieces.vertices += grid.vertices;
        for (int p = 0; p < grid.polygonCount(); ++p) {
            for (int c = grid.starts[p]; c < grid.starts[p + 1]; ++c)
                pieces.corners.append(base + grid.corners[c]);
            pieces.sizes.append(4);
            pieces.starts.append(pieces.corners.size());
            pieceOfPolygon.append(piece);
        }
    }
    // Used as a map from old to new vertex index. Being a permutation, it never gives two vertices
    // the same index, so the pieces stay disjoint after shuffling.
    QVector<int> vertexOrder(pieces.vertices.size());
    std::iota(vertexOrder.begin(), vertexOrder.end(), 0);
    std::shuffle(vertexOrder.begin(), vertexOrder.end(), random);
    QVector<int> polygonOrder(pieces.polygonCount());
    std::iota(polygonOrder.begin(), polygonOrder.end(), 0);
    std::shuffle(polygonOrder.begin(), polygonOrder.end(), random);

    PolygonArrays shuffled;
    // Positions stay zero because only shared indices decide what is connected.
    shuffled.vertices = QVector<QVector3D>(pieces.vertices.size());
    QVector<int> piece;
    for (int p : polygonOrder) {
        for (int c = pieces.starts[p]; c < pieces.starts[p + 1]; ++c)
            shuffled.corners.append(vertexOrder[pieces.corners[c]]);
        shuffled.sizes.append(4);
        shuffled.starts.append(shuffled.corners.size());
        piece.append(pieceOfPolygon[p]);
    }

    // Expected numbering: pieces in order of their first polygon.
    QVector<int> numberOfPiece(5, -1);
    // A piece gets its number when its first polygon turns up: pieces 3, 3, 0, 3 in shuffled order
    // would give 0, 0, 1, 0.
    QVector<int> expected;
    int next = 0;
    for (int p : piece) {
        if (numberOfPiece[p] < 0)
            numberOfPiece[p] = next++;
        expected.append(numberOfPiece[p]);
    }
    int count = 0;
    EXPECT_EQ(components(shuffled, &count), expected);
    EXPECT_EQ(count, 5);
}

TEST(MeshComponentsFill, StaysInsideTheAllowedPolygonsButAlwaysTakesTheStart)
{
    // A strip of six quads: 0-1-2-3-4-5 chained through shared edges.
    const PolygonArrays strip = MeshFixtures::quadGrid(6, 1);
    const auto table = buildVertexPolygons(strip.corners, strip.starts, strip.vertices.size());
    QVector<bool> allowed{true, true, false, true, true, false};
    QVector<bool> mask(6, false);
    // The fill takes 0 and 1 and stops at the disallowed 2. Polygons 3 and 4 are allowed but stay
    // unmarked, since they can be reached through 2 alone.
    floodFillPolygons(0, strip.corners, strip.starts, table, allowed, true, mask);
    EXPECT_EQ(mask, (QVector<bool>{true, true, false, false, false, false}));

    mask.fill(false);
    // Polygon 5 is not allowed itself, yet as the start it is marked and the fill goes on from it
    // to 4 and 3.
    floodFillPolygons(5, strip.corners, strip.starts, table, allowed, true, mask);
    EXPECT_EQ(mask, (QVector<bool>{false, false, false, true, true, true}));

    mask.fill(true);
    // Without an allowed list the fill runs through the whole strip, here writing false over a
    // mask of true.
    floodFillPolygons(2, strip.corners, strip.starts, table, false, mask);
    EXPECT_EQ(mask, QVector<bool>(6, false));
}

TEST(MeshComponentsExtract, ListedPolygonsKeepValuesInAscendingOldOrder)
{
    PolygonArrays a;
    for (int v = 0; v < 7; ++v)
        a.vertices.append(QVector3D(float(v), 0, 0));
    a.addPolygon({0, 1, 2});
    a.addPolygon({2, 3, 4});
    a.addPolygon({4, 5, 6});
    QVector<int> corners, starts;
    QVector<QVector3D> values;
    // Polygons come out in the order asked for, values in ascending old index. Vertex 3 is unused
    // and dropped, so 4, 5, 6 become 3, 4, 5, and polygon 2, listed first, leads the corners.
    Velm::extractPolygons(a.corners, a.starts, a.vertices, {2, 0}, corners, starts, values);
    EXPECT_EQ(starts, (QVector<int>{0, 3, 6}));
    EXPECT_EQ(values, (QVector<QVector3D>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}}));
    EXPECT_EQ(corners, (QVector<int>{3, 4, 5, 0, 1, 2}));

    // The output arrays still hold the previous result, so this also shows that they are replaced
    // and not appended to.
    Velm::extractPolygons(a.corners, a.starts, a.vertices, {}, corners, starts, values);
    EXPECT_EQ(starts, QVector<int>{0});
    EXPECT_TRUE(corners.isEmpty());
    EXPECT_TRUE(values.isEmpty());

    QVector<QVector2D> uvs;
    // A polygon listed twice is written twice, but both copies refer to the same three values.
    Velm::extractPolygons(a.corners, a.starts, QVector<QVector2D>(7, QVector2D(1, 2)), {1, 1}, corners, starts, uvs);
    EXPECT_EQ(corners, (QVector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(uvs.size(), 3);
}

TEST(MeshComponentsRealData, FaceWithIrisesHasThreeComponents)
{
    // The face mesh with irises is documented as three components; read its
    // faces straight from the OBJ text.
    QFile file(QStringLiteral(ORLIM_TESTDATA_DIR "/mediapipe-canonical-face/face_model_with_iris.obj"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        GTEST_SKIP() << "test data not present";
    PolygonArrays a;
    int vertexCount = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.value(0) == "v")
            ++vertexCount;
        if (fields.value(0) != "f")
            continue;
        // OBJ indices count from 1 and may carry further indices after a slash, so "12/5" becomes
        // corner 11.
        for (int k = 1; k < fields.size(); ++k)
            a.corners.append(fields[k].split('/').value(0).toInt() - 1);
        a.sizes.append(fields.size() - 1);
        a.starts.append(a.corners.size());
    }
    a.vertices = QVector<QVector3D>(vertexCount);
    int count = 0;
    components(a, &count);
    EXPECT_EQ(count, 3);
}
