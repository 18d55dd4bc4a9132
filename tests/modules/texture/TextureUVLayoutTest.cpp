// What the texture page's 2D view draws of the UV layout, and the output
// settings as stored.
#include "modules/texture/TextureUVLayout.h"
#include "modules/texture/TextureTransferSettings.h"

#include "mesh/GeomStackTriangulated.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VelmPlugin;
using namespace VelmPlugin::TextureUVLayout;

namespace {

// A quad and a triangle sharing texture coordinate 1 and 2.
GeometryStack2::GeomStackTriangulated quadAndTriangle()
{
    // Polygon 0 is the quad, corners 0 to 3, and polygon 1 the triangle 1, 4, 2, so both run along
    // the edge between 1 and 2. The start list {0, 4, 7} has one entry more than there are
    // polygons, its last being the total corner count.
    const QVector<QVector3D> vertices{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    const QVector<QVector2D> uvs{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}, {1.5f, 0.25f}};
    return GeometryStack2::GeomStackTriangulated(vertices, {0, 1, 2, 3, 1, 4, 2}, {4, 3}, {0, 4, 7}, uvs,
                                                 {0, 1, 2, 3, 1, 4, 2}, {}, {}, {}, {}, {}, QString());
}

} // namespace

TEST(TextureUVLayout, WireframePairsEachCornerWithTheNextOfSelectedPolygons)
{
    const auto mesh = quadAndTriangle();
    const Lines both = uvWireframe(mesh, {true, true});
    EXPECT_EQ(both.vertices.size(), 5);
    EXPECT_EQ(both.vertices[4], QVector3D(1.5f, 0.25f, 0));
    // The last corner pairs with the polygon's first, which closes the loop (3, 0 and 2, 1). The
    // shared edge comes out twice, as 1, 2 and 2, 1, because each polygon adds its own edges.
    EXPECT_EQ(both.indices, (QVector<int>{0, 1, 1, 2, 2, 3, 3, 0, 1, 4, 4, 2, 2, 1}));
    // Leaving out the quad doesn't renumber anything: indices still point into the full coordinate
    // table.
    EXPECT_EQ(uvWireframe(mesh, {false, true}).indices, (QVector<int>{1, 4, 4, 2, 2, 1}));
    // A short mask leaves the rest out; indices past the coordinates are skipped.
    EXPECT_EQ(uvWireframe(mesh, {true}).indices.size(), 8);
    auto broken = mesh;
    // Corner 5 is the triangle's middle one (start 4, plus 1). With 99 there, the edges 1-99 and
    // 99-2 both go and only 2-1 is left.
    broken.polygonTexCoordIndices[5] = 99;
    EXPECT_EQ(uvWireframe(broken, {false, true}).indices, (QVector<int>{2, 1}));
    // Without texture indices there is nothing to draw.
    broken.polygonTexCoordIndices.clear();
    EXPECT_TRUE(uvWireframe(broken, {true, true}).indices.isEmpty());
}

TEST(TextureUVLayout, OccupiedTilesSkipCoordinatesOutsideTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const QVector<QVector2D> uvs{{0.5f, 0.5f},  {1.2f, -0.5f}, {0.1f, 0.9f}, {-10.0f, 9.99f}, {-10.01f, 0.0f},
                                 {10.0f, 0.0f}, {nan, 0.5f},   {0.5f, inf},  {1e30f, -1e30f}, {1.0f, -1.0f}};
    // Each coordinate is floored to its tile, so (1.2, -0.5) and (1, -1) both give (1, -1), listed
    // once. The low bound -10 counts as inside while 10 is already outside, and the result is not
    // in input order.
    EXPECT_EQ(occupiedTiles(uvs), (QVector<QPoint>{{-10, 9}, {0, 0}, {1, -1}}));
}

TEST(TextureUVLayout, GridAndTileBox)
{
    const Lines grid = tileGrid();
    EXPECT_EQ(grid.vertices.size(), 22 * 22);
    EXPECT_EQ(grid.vertices.first(), QVector3D(-10, -10, 0));
    EXPECT_EQ(grid.vertices.last(), QVector3D(11, 11, 0));
    // Two indices per segment, two directions, and 22 lines of 21 segments each: 1848 indices.
    EXPECT_EQ(grid.indices.size(), 2 * 2 * 21 * 22);

    // The box grows outward to whole tiles: u 0.2 to 1.5 becomes 0 to 2, v -0.25 to 0.3 becomes -1
    // to 1.
    EXPECT_EQ(uvTileBox({{0.2f, 0.3f}, {1.5f, -0.25f}}), Velm::VBoundingBox(QVector3D(0, -1, 0), QVector3D(2, 1, 0)));
    EXPECT_EQ(uvTileBox({}), Velm::VBoundingBox(QVector3D(0, 0, 0), QVector3D(0, 0, 0)));
    // A coordinate with a NaN part is left out, so the box comes from (0.5, 0.5) alone.
    EXPECT_EQ(uvTileBox({{std::nanf(""), 0}, {0.5f, 0.5f}}),
              Velm::VBoundingBox(QVector3D(0, 0, 0), QVector3D(1, 1, 0)));
}

TEST(TextureTransferSettings, DefaultsRoundTripAndCheckedReads)
{
    QTemporaryDir dir;
    // The store is declared after its directory, so it is destroyed first and can still write its
    // file.
    QSettings store(dir.filePath("store.ini"), QSettings::IniFormat);
    const TextureTransferSettings defaults = readTextureTransferSettings(store);
    EXPECT_EQ(defaults.width, 1024);
    EXPECT_EQ(defaults.height, 1024);
    EXPECT_FALSE(defaults.limitDistance);
    EXPECT_FLOAT_EQ(defaults.distance, 1.0f);
    EXPECT_EQ(defaults.uOffset, 0);
    EXPECT_EQ(defaults.vOffset, 0);

    TextureTransferSettings s;
    // Every field differs from its default, so one that is not written or read back shows up
    // below.
    s.width = 300;
    s.height = 16384;
    s.limitDistance = true;
    s.distance = 2.5f;
    s.uOffset = -3;
    s.vOffset = 10;
    writeTextureTransferSettings(store, s);
    const TextureTransferSettings back = readTextureTransferSettings(store);
    EXPECT_EQ(back.width, 300);
    EXPECT_EQ(back.height, 16384);
    EXPECT_TRUE(back.limitDistance);
    EXPECT_FLOAT_EQ(back.distance, 2.5f);
    EXPECT_EQ(back.uOffset, -3);
    EXPECT_EQ(back.vOffset, 10);

    resetTextureTransferOffsets(store);
    EXPECT_EQ(readTextureTransferSettings(store).uOffset, 0);
    EXPECT_EQ(readTextureTransferSettings(store).vOffset, 0);
    EXPECT_EQ(readTextureTransferSettings(store).width, 300);

    // Damaged values give their defaults, numbers out of range are clamped.
    store.beginGroup("textureTransferSettings");
    store.setValue("Width", 0);
    store.setValue("Height", "big");
    // This text converts to a float without error, so a conversion check alone would let it
    // through.
    store.setValue("Distance", "nan");
    store.setValue("UOffset", 11);
    store.endGroup();
    const TextureTransferSettings damaged = readTextureTransferSettings(store);
    EXPECT_EQ(damaged.width, 1);
    EXPECT_EQ(damaged.height, 1024);
    EXPECT_FLOAT_EQ(damaged.distance, 1.0f);
    EXPECT_EQ(damaged.uOffset, 10);
}
