// What the texture page says about its meshes before projecting: a layout that
// leaves the projected UV square (and, after, a projection that filled nothing), a scan that faces inward (by volume
// when it is closed, by rays otherwise), and the UV tiles the 2D view shows the image in.
#include "modules/texture/TextureInputChecks.h"
#include "modules/texture/TextureUVLayout.h"

#include "mesh/GeomStackTriangulated.h"
#include "spatial/VRayTracerEmbree.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/support/WrapTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace VelmPlugin::TextureInputChecks;
using VelmPlugin::TextureUVLayout::occupiedTiles;

namespace {

// The cube [0, 2]^3, two triangles per side, counter-clockwise seen from outside.
WrapTest::Mesh cube()
{
    WrapTest::Mesh m;
    for (int i = 0; i < 8; ++i)
        m.vertices << QVector3D(float(i & 1) * 2, float((i >> 1) & 1) * 2, float((i >> 2) & 1) * 2);
    m.triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
}

WrapTest::Mesh reversed(WrapTest::Mesh m)
{
    for (int t = 0; t < m.triangles.size(); t += 3)
        std::swap(m.triangles[t + 1], m.triangles[t + 2]);
    return m;
}

// The triangles whose centroid lies below z = 0.5: a sphere with a hole on top.
WrapTest::Mesh opened(WrapTest::Mesh m)
{
    QVector<int> kept;
    for (int t = 0; t < m.triangles.size(); t += 3) {
        const QVector3D c =
            (m.vertices[m.triangles[t]] + m.vertices[m.triangles[t + 1]] + m.vertices[m.triangles[t + 2]]) / 3.0f;
        if (c.z() < 0.5f * c.length())
            kept << m.triangles[t] << m.triangles[t + 1] << m.triangles[t + 2];
    }
    m.triangles = kept;
    return m;
}

WrapTest::Mesh scaled(const WrapTest::Mesh& m, float s, const QVector3D& offset = QVector3D())
{
    return WrapTest::mapped(m, [&](const QVector3D& v) { return v * s + offset; });
}

// A base mesh of n x n quads whose layout is `layout` of the grid's own (i / n, j / n).
GeometryStack2::GeomStackTriangulated layoutBase(int n, const std::function<QVector2D(float, float)>& layout)
{
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(
        n, 0.5f, [](float, float) { return 0.0f; }, true);
    for (QVector2D& uv : mesh.texCoords)
        uv = layout(uv.x(), uv.y());
    return mesh;
}

} // namespace

TEST(TextureInputChecks, VolumeAndClosednessOfTriangleSurfaces)
{
    // Six times the cube's volume of 8.
    EXPECT_DOUBLE_EQ(signedVolume(cube().vertices, cube().triangles), 48.0);
    EXPECT_DOUBLE_EQ(signedVolume(cube().vertices, reversed(cube()).triangles), -48.0);
    // The sphere's volume approaches 4/3 pi from below as it is refined.
    const WrapTest::Mesh sphere = WrapTest::icosphere(3);
    const double volume = signedVolume(sphere.vertices, sphere.triangles) / 6.0;
    EXPECT_GT(volume, 0.97 * 4.0 / 3.0 * M_PI);
    EXPECT_LT(volume, 4.0 / 3.0 * M_PI);

    EXPECT_TRUE(isClosedAndOriented(cube().triangles));
    EXPECT_TRUE(isClosedAndOriented(reversed(cube()).triangles));
    WrapTest::Mesh oneFlipped = cube();
    std::swap(oneFlipped.triangles[1], oneFlipped.triangles[2]);
    EXPECT_FALSE(isClosedAndOriented(oneFlipped.triangles));
    EXPECT_FALSE(isClosedAndOriented(cube().triangles.mid(3)));
    EXPECT_FALSE(isClosedAndOriented({}));
}

TEST(TextureInputChecks, ScanFacingByVolumeWhenClosedAndByRaysOtherwise)
{
    const WrapTest::Mesh base = WrapTest::icosphere(2);
    const QVector<QVector3D> baseNormals = WrapTest::normals(base);
    const WrapTest::Mesh grid = WrapTest::grid(8);
    struct Case
    {
        const char* name;
        WrapTest::Mesh scan;
        QVector<QVector3D> baseVertices, baseNormals;
        Facing expected;
    };
    const QVector<QVector3D> up(grid.vertices.size(), QVector3D(0, 0, 1));
    const Case cases[] = {
        {"closed, larger, outward", scaled(base, 1.2f), base.vertices, baseNormals, Facing::Outward},
        {"closed, larger, inward", reversed(scaled(base, 1.2f)), base.vertices, baseNormals, Facing::Inward},
        {"closed, smaller, inward", reversed(scaled(base, 0.8f)), base.vertices, baseNormals, Facing::Inward},
        {"open, larger, outward", opened(scaled(base, 1.2f)), base.vertices, baseNormals, Facing::Outward},
        {"open, larger, inward", reversed(opened(scaled(base, 1.2f))), base.vertices, baseNormals, Facing::Inward},
        {"open, smaller, inward", reversed(opened(scaled(base, 0.8f))), base.vertices, baseNormals, Facing::Inward},
        {"flat, above, same side", scaled(grid, 2.0f, QVector3D(-0.5f, -0.5f, 0.3f)), grid.vertices, up,
         Facing::Outward},
        {"flat, below, turned over", reversed(scaled(grid, 2.0f, QVector3D(-0.5f, -0.5f, -0.3f))), grid.vertices, up,
         Facing::Inward},
        {"flat, far beside: no ray finds it", scaled(grid, 0.1f, QVector3D(40, 0, 0)), grid.vertices, up,
         Facing::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Velm::VRayTracerEmbree tracer(c.scan.vertices, c.scan.triangles, true);
        EXPECT_EQ(int(scanFacing(c.scan.vertices, c.scan.triangles, tracer, c.baseVertices, c.baseNormals)),
                  int(c.expected));
    }
}

// The square Project fills is u from U Offset to U Offset + 1 and v from -V Offset
// to 1 - V Offset; the layouts are placed by hand in known squares.
TEST(TextureInputChecks, TheNoticeSaysWhichSquareProjectFillsAndWhatItLeaves)
{
    struct Case
    {
        const char* name;
        std::function<QVector2D(float, float)> layout;
        QVector<bool> mask; // of the 2 x 2 quads; empty = all
        int uOffset, vOffset;
        const char* notice;
    };
    auto inside = [](float x, float y) { return QVector2D(x, y); };
    auto wide = [](float x, float y) { return QVector2D(2.0f * x, y); };
    auto nextTile = [](float x, float y) { return QVector2D(x + 1.0f, y); };
    auto tileBelow = [](float x, float y) { return QVector2D(x, y - 1.0f); };
    auto nearlyInside = [](float x, float y) { return QVector2D(x * 1.00005f, y); };
    const QString leave = "The base mesh's UVs leave the UV square the projection covers ";
    const Case cases[] = {
        {"the square, edges included", inside, {}, 0, 0, ""},
        {"a hair past the edge", nearlyInside, {}, 0, 0, ""},
        {"the next tile, projected", nextTile, {}, 1, 0, ""},
        {"the tile below, projected (V Offset counts downwards)", tileBelow, {}, 0, 1, ""},
        {"two tiles wide, the outer quads left out", wide, {true, false, true, false}, 0, 0, ""},
        {"two tiles wide, the first projected",
         wide,
         {},
         0,
         0,
         "(u 0 to 1, v 0 to 1, chosen by U Offset and V Offset) and lie in 2 tiles: Project fills that square "
         "only, and the UVs outside it get no texture."},
        {"two tiles wide, the second projected",
         wide,
         {},
         1,
         0,
         "(u 1 to 2, v 0 to 1, chosen by U Offset and V Offset) and lie in 2 tiles: Project fills that square "
         "only, and the UVs outside it get no texture."},
        {"the first square, U Offset 1",
         inside,
         {},
         1,
         0,
         "(u 1 to 2, v 0 to 1, chosen by U Offset and V Offset): none lie in it, so Project would fill no texel. "
         "The UVs lie in the square of U Offset 0 and V Offset 0."},
        {"the first square, V Offset -1",
         inside,
         {},
         0,
         -1,
         "(u 0 to 1, v 1 to 2, chosen by U Offset and V Offset): none lie in it, so Project would fill no texel. "
         "The UVs lie in the square of U Offset 0 and V Offset 0."},
        {"the next tile, not projected",
         nextTile,
         {},
         0,
         0,
         "(u 0 to 1, v 0 to 1, chosen by U Offset and V Offset): none lie in it, so Project would fill no texel. "
         "The UVs lie in the square of U Offset 1 and V Offset 0."},
        {"the tile below, not projected",
         tileBelow,
         {},
         0,
         0,
         "(u 0 to 1, v 0 to 1, chosen by U Offset and V Offset): none lie in it, so Project would fill no texel. "
         "The UVs lie in the square of U Offset 0 and V Offset 1."},
        {"two tiles wide, beyond both",
         wide,
         {},
         2,
         0,
         "(u 2 to 3, v 0 to 1, chosen by U Offset and V Offset): none lie in it, so Project would fill no texel. "
         "The UVs lie in the squares of U Offset 0 and V Offset 0; U Offset 1 and V Offset 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = *c.notice ? leave + c.notice : QString();
        EXPECT_EQ(uvSquareWarning(layoutBase(2, c.layout), c.mask, c.uOffset, c.vOffset).toStdString(),
                  expected.toStdString());
    }
}

// A projection that filled no texel says why: no UVs in the chosen square, or else
// no ray met the scan.
TEST(TextureInputChecks, AnEmptyProjectionSaysWhy)
{
    const GeometryStack2::GeomStackTriangulated square =
        layoutBase(2, [](float x, float y) { return QVector2D(x, y); });
    const GeometryStack2::GeomStackTriangulated wide =
        layoutBase(2, [](float x, float y) { return QVector2D(2.0f * x, y); });
    EXPECT_EQ(emptyProjectionMessage(square, {}, 1, 0, false).toStdString(),
              "The projection filled no texel: no UVs of the base mesh lie in the UV square that U Offset and V "
              "Offset choose (u 1 to 2, v 0 to 1). The UVs lie in the square of U Offset 0 and V Offset 0.");
    EXPECT_EQ(emptyProjectionMessage(square, {}, 0, 0, false).toStdString(),
              "The projection filled no texel: no ray along the base mesh's normals met the scan.");
    EXPECT_EQ(emptyProjectionMessage(wide, {}, 1, 0, true).toStdString(),
              "The projection filled no texel: no ray along the base mesh's normals met the scan within the distance "
              "that Limit Distance sets.");
    // Flagged polygons get no texture: the second tile's quads left out leave it empty.
    EXPECT_TRUE(emptyProjectionMessage(wide, {true, false, true, false}, 1, 0, false).contains("no UVs"));
}

TEST(TextureInputChecks, TilesOfALayoutAreThoseItsPolygonsLieIn)
{
    // Edges on u = 1 and v = 1 keep the layout in tile (0, 0); its coordinates alone reach three more.
    const GeometryStack2::GeomStackTriangulated square =
        layoutBase(2, [](float x, float y) { return QVector2D(x, y); });
    EXPECT_EQ(occupiedTiles(square), (QVector<QPoint>{{0, 0}}));
    EXPECT_EQ(occupiedTiles(square.texCoords), (QVector<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    const GeometryStack2::GeomStackTriangulated wide =
        layoutBase(2, [](float x, float y) { return QVector2D(2.0f * x - 1.0f, y); });
    EXPECT_EQ(occupiedTiles(wide), (QVector<QPoint>{{-1, 0}, {0, 0}}));
}
