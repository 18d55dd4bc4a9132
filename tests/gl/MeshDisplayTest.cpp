// Shared mesh geometry on the GPU and the per-page mesh display.
#include "GLTestSupport.h"

#include "gl/HGLGeom.h"
#include "gl/VGLBufferFloat.h"
#include "gl/VGLDataStandard.h"
#include "gl/VGLImageTexture.h"
#include "gl/VGLMaterialCavity.h"
#include "gl/VGLMaterialWireframe.h"
#include "gl/VGLSharedGeometry.h"
#include "gl/VGLTexBufferColor.h"
#include "gl/VGLTexBufferVector2D.h"
#include "gl/VGLTexBufferVector3D.h"
#include "mesh/IndexUtils.h"

#include <QImage>
#include <QSet>

namespace {

// Follows mesh data from polygon lists to GPU buffers and on to pixels. A shared geometry uploads
// the buffers once, and each display draws from them with its own materials, colours, selection
// and, if set, vertex positions. The tests read buffers and textures back to check the index
// layout, and draw displays into fresh 64 x 64 targets to check what is visible. The later ones
// check that position updates write no more than they must and that displays release their GL
// names. Reading back and drawing need a current context.
const QSize kMeshSize(64, 64);
// Fully transparent, so a probe that differs from it was drawn on.
const QColor kClear(0, 0, 0, 0);

// Copies a vertex buffer back to the CPU, leaving it unbound afterwards. The size comes from
// count(), one float per entry.
QVector<float> readFloats(Velm::VGLBufferFloat* buffer)
{
    QVector<float> values(buffer->count());
    buffer->bind();
    // Looked up by name because glGetBufferSubData is not part of OpenGL ES, and so not among the
    // functions QOpenGLFunctions offers.
    auto getData = reinterpret_cast<void (*)(GLenum, GLintptr, GLsizeiptr, void*)>(
        QOpenGLContext::currentContext()->getProcAddress("glGetBufferSubData"));
    getData(GL_ARRAY_BUFFER, 0, GLsizeiptr(values.size() * sizeof(float)), values.data());
    buffer->release();
    return values;
}

// Two cells side by side; their edges run through the centres of columns 16,
// 32 and 48 and of rows 24 and 39 of the 64 x 64 view.
GeometryStack2::GeomStackTriangulated twoQuads()
{
    // Inverts the view mapping column = (x + 1) * 32: x0 = 16.5 / 32 - 1 = -0.484375 lands at
    // 16.5, the centre of column 16.
    const float x0 = 16.5f / 32 - 1, x1 = 32.5f / 32 - 1, x2 = 48.5f / 32 - 1;
    // Rows count downwards while y points up, hence the subtraction from 1: y0 belongs to row 39
    // and y1 to row 24.
    const float y0 = 1 - 39.5f / 32, y1 = 1 - 24.5f / 32;
    // Vertices 0 to 2 form the bottom row and 3 to 5 the top row, so the cells share the edge from
    // 1 to 4.
    const QVector<QVector3D> v{{x0, y0, 0}, {x1, y0, 0}, {x2, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x2, y1, 0}};
    // The start list has one entry more than there are polygons; polygon i covers corners
    // starts[i] up to, but not including, starts[i + 1].
    return GeometryStack2::GeomStackTriangulated(v, {0, 1, 4, 3, 1, 2, 5, 4}, {4, 4}, {0, 4, 8}, {}, {}, {}, {}, {}, {},
                                                 {}, QString());
}

class MeshDisplay : public GLTest::Fixture
{
protected:
    // Draws the display into a fresh target and returns the pixels asked for.
    static QVector<QColor> render(Velm::HGLGeom& display, const QVector<QPoint>& pixels)
    {
        // A new target for each call, so nothing from an earlier render can show in the pixels.
        // They are read before it is destroyed on return.
        GLTest::Target target(kMeshSize, kClear);
        display.draw(target.orthoContext());
        QVector<QColor> colors;
        for (QPoint p : pixels)
            colors << target.pixel(p.x(), p.y());
        return colors;
    }
};

// Missing texture coordinates are reported as null buffers, not empty ones, so users of the data
// must test for null.
TEST_F(MeshDisplay, GeometryWithoutTextureCoordinatesHasNoTextureBuffers)
{
    Velm::VGLSharedGeometry plain(twoQuads(), shared());
    EXPECT_EQ(plain.data()->texCoords(), nullptr);
    EXPECT_EQ(plain.data()->triangleTexCoordIndices(), nullptr);
    EXPECT_NE(plain.data()->positions(), nullptr);
    // One smooth normal per vertex, shared by both cells, not one per corner.
    EXPECT_EQ(plain.data()->normals()->count(), 6);

    Velm::VGLSharedGeometry textured(GLTest::gridMesh(
                                         2, 0.5f, [](float, float) { return 0.f; }, true),
                                     shared());
    ASSERT_NE(textured.data()->texCoords(), nullptr);
    EXPECT_EQ(textured.data()->texCoords()->count(), 9);
    // A 2 x 2 grid has 3 * 3 = 9 coordinates, but its 4 quads split into 2 triangles of 3 corners
    // each, which makes 24 indices.
    EXPECT_EQ(textured.data()->triangleTexCoordIndices()->count(), 4 * 2 * 3);
}

TEST_F(MeshDisplay, CornerNormalIndicesAndEdgesFollowThePolygons)
{
    // A triangle, then a quad whose corners are numbers 3 to 6 of the corner list.
    const QVector<QVector3D> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    // The starts 0, 3, 7 give the triangle corners 0 to 2 and the quad corners 3 to 6.
    GeometryStack2::GeomStackTriangulated mesh(v, {0, 1, 2, 1, 3, 4, 2}, {3, 4}, {0, 3, 7}, {}, {}, {}, {}, {}, {}, {},
                                               QString());
    Velm::VGLSharedGeometry geometry(mesh, shared());
    Velm::VGLData* data = geometry.data();
    // Polygons are split as fans around their first corner: the quad becomes corners 3, 4, 5 and
    // 3, 5, 6. These are positions in the corner list, not vertex numbers.
    EXPECT_EQ(readFloats(data->triangleCustomNormalIndices()), (QVector<float>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    // The same triangles looked up in the corner list: corners 3 to 6 hold vertices 1, 3, 4, 2, so
    // the quad gives 1, 3, 4 and 1, 4, 2.
    EXPECT_EQ(readFloats(data->triangleVertexIndices()), (QVector<float>{0, 1, 2, 1, 3, 4, 1, 4, 2}));
    // Each polygon lists its closed outline, so the shared edge occurs twice, as 1, 2 and as 2, 1.
    // The diagonal of the quad is not an edge.
    EXPECT_EQ(readFloats(data->edgeVertexIndices()), (QVector<float>{0, 1, 1, 2, 2, 0, 1, 3, 3, 4, 4, 2, 2, 1}));
    // One normal per polygon corner, 3 + 4 = 7, which is what the corner indices above point into.
    EXPECT_EQ(data->customNormals()->count(), 7);
    EXPECT_EQ(geometry.polygonCount(), 2);
}

TEST_F(MeshDisplay, PolygroupPaletteOnlyForSeveralGroups)
{
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(1, 0.5f, [](float, float) { return 0.f; });
    mesh.polygroupNames = {"only"};
    mesh.polygroupIndices = {0};
    EXPECT_FALSE(Velm::VGLSharedGeometry(mesh, shared()).hasPolygroupColors());

    GeometryStack2::GeomStackTriangulated three = GLTest::gridMesh(3, 0.5f, [](float, float) { return 0.f; });
    three.polygroupNames = {"a", "b", "c"};
    // Polygon 0 is in group 2, polygon 1 in group 1 and the rest in group 0. The falling order
    // tells a group index from a polygon index.
    three.polygroupIndices = {2, 1, 0, 0, 0, 0, 0, 0, 0};
    Velm::VGLSharedGeometry geometry(three, shared());
    ASSERT_TRUE(geometry.hasPolygroupColors());
    Velm::VGLData* data = geometry.data();
    ASSERT_EQ(data->colors()->count(), 3);
    // Three colours occupy a 2 x 2 texture, and the read-back writes the whole level: four texels
    // of four bytes. The fourth texel is filler and is not checked.
    unsigned char texels[2 * 2 * 4];
    data->colors()->bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    data->colors()->release();
    const QColor base(61, 129, 255);
    // Group 0 keeps the base colour. The others take a hue of their own, 0 for group 1 and 1/3 for
    // group 2, with the saturation and lightness of the base.
    const QColor expected[3] = {base, QColor::fromHslF(0.0, base.hslSaturationF(), base.lightnessF()),
                                QColor::fromHslF(1.0 / 3.0, base.hslSaturationF(), base.lightnessF())};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(texels[4 * i], expected[i].red(), 1) << i;
        EXPECT_NEAR(texels[4 * i + 1], expected[i].green(), 1) << i;
        EXPECT_NEAR(texels[4 * i + 2], expected[i].blue(), 1) << i;
        EXPECT_EQ(texels[4 * i + 3], 255) << i;
    }
    const QVector<float> corners = readFloats(data->triangleColorIndices());
    ASSERT_EQ(corners.size(), 9 * 2 * 3);
    // A quad yields six triangle corners, so entries 0 to 5 belong to polygon 0 and all carry its
    // group, 2.
    EXPECT_EQ(corners.mid(0, 6), QVector<float>(6, 2.f));
    EXPECT_EQ(corners.mid(6, 6), QVector<float>(6, 1.f));
    EXPECT_EQ(corners.mid(12, 6), QVector<float>(6, 0.f));
}

TEST_F(MeshDisplay, PolygroupColoursReachThePixels)
{
    GeometryStack2::GeomStackTriangulated mesh = twoQuads();
    mesh.polygroupNames = {"a", "b"};
    // The left cell is in group 1, and -1 marks the right one as having no group.
    mesh.polygroupIndices = {1, -1};
    Velm::VGLSharedGeometry geometry(mesh, shared());
    Velm::HGLGeom display(&geometry, shared());
    display.setWireframeVisible(false);
    // Without lighting the palette colour reaches the target unshaded and can be compared exactly.
    display.setLightingEnabled(false);
    display.setPolygroupColorsEnabled(true);
    const QVector<QColor> colors = render(display, {QPoint(24, 32), QPoint(40, 32)});
    // The conversion to RGB is needed because QColor's equality also compares the colour model,
    // and pixels come back as RGB.
    EXPECT_EQ(colors[0],
              QColor::fromHslF(0.0, QColor(61, 129, 255).hslSaturationF(), QColor(61, 129, 255).lightnessF()).toRgb());
    // A polygon without polygroup keeps the base colour instead of reading outside the palette.
    EXPECT_EQ(colors[1], QColor(61, 129, 255));
}

TEST_F(MeshDisplay, TexturedGeometryStartsWithoutCavityUntilTextureIsOff)
{
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(
        2, 0.5f, [](float, float) { return 0.f; }, true);
    QImage image(4, 4, QImage::Format_RGBA8888);
    // A single colour all over, so the sampled texel does not depend on coordinates or filtering.
    image.fill(QColor(200, 100, 50));
    Velm::VGLImageTexture texture(image, shared());
    Velm::VGLSharedGeometry geometry(mesh, shared());
    // Set before the display is constructed, which is when the display chooses its starting state
    // from the geometry.
    geometry.setTexture(&texture);
    Velm::HGLGeom display(&geometry, shared());
    display.setWireframeVisible(false);
    Velm::VGLMaterialCavity* surface = display.surfaceMaterial();
    EXPECT_FALSE(surface->cavityEnabled());
    EXPECT_TRUE(surface->surfaceFeatures().contains("isTextureEnabled"));
    // Lit texture in one pass: the texel colour under a head-on light.
    const QColor textured = render(display, {QPoint(32, 32)})[0];
    EXPECT_NEAR(textured.red(), 200 + 5, 2);
    EXPECT_NEAR(textured.green(), 100 + 5, 2);
    EXPECT_NEAR(textured.blue(), 50 + 5, 2);
    EXPECT_FALSE(surface->lastDrawWasTwoPass());

    // Turning the texture off brings the cavity back, and with it the second pass.
    display.setTextureEnabled(false);
    EXPECT_TRUE(surface->cavityEnabled());
    render(display, {QPoint(32, 32)});
    EXPECT_TRUE(surface->lastDrawWasTwoPass());

    // The result tells whether the geometry has a texture, independent of the display's own
    // switch, which is off at this point.
    EXPECT_TRUE(display.updateTexture());
    geometry.setTexture(nullptr);
    EXPECT_FALSE(display.updateTexture());
}

TEST_F(MeshDisplay, LightingOffDrawsTheFlatColourInOnePass)
{
    Velm::VGLSharedGeometry geometry(twoQuads(), shared());
    Velm::HGLGeom display(&geometry, shared());
    display.setWireframeVisible(false);
    display.setColor(QColor(10, 200, 30));
    display.setLightingEnabled(false);
    // Switching lighting also switches the cavity: off together here, and on together below.
    EXPECT_FALSE(display.surfaceMaterial()->cavityEnabled());
    // The probe lies on the edge between the two cells. The fill rule gives such a pixel to one of
    // them, so it is covered without a gap.
    EXPECT_EQ(render(display, {QPoint(32, 32)})[0], QColor(10, 200, 30));
    display.setLightingEnabled(true);
    EXPECT_TRUE(display.surfaceMaterial()->cavityEnabled());
    render(display, {QPoint(32, 32)});
    EXPECT_TRUE(display.surfaceMaterial()->lastDrawWasTwoPass());
}

TEST_F(MeshDisplay, PolygonSelectionLimitsBothPasses)
{
    Velm::VGLSharedGeometry geometry(twoQuads(), shared());
    Velm::HGLGeom display(&geometry, shared());
    // The third probe is on row 24, the top edge of the left cell, and shows whether the wireframe
    // follows the selection too.
    const QVector<QPoint> probes{QPoint(24, 32), QPoint(40, 32), QPoint(24, 24)}; // left, right, left top edge
    struct Case
    {
        // One flag per polygon. A mask of all false hides the whole mesh, which is not the same as
        // having no selection.
        QVector<bool> mask;
        bool left, right;
    } cases[] = {{{false, false}, false, false},
                 {{true, true}, true, true},
                 {{true, false}, true, false},
                 {{false, true}, false, true}};
    for (const Case& c : cases) {
        // The same display takes all the masks in turn, so each has to replace the previous one
        // completely.
        ASSERT_TRUE(display.setPolygonSelection(c.mask));
        const QVector<QColor> colors = render(display, probes);
        EXPECT_EQ(colors[0] != kClear, c.left);
        EXPECT_EQ(colors[1] != kClear, c.right);
        EXPECT_EQ(colors[2] == display.wireframeMaterial()->color(), c.left);
    }
    EXPECT_TRUE(display.hasPolygonSelection());
    // One flag for two polygons: a mask of the wrong length is refused.
    EXPECT_FALSE(display.setPolygonSelection({true}));
    display.clearPolygonSelection();
    EXPECT_FALSE(display.hasPolygonSelection());
    // Without a selection there is no triangle buffer at all, and the full mesh is drawn again.
    EXPECT_EQ(display.data()->selectedTriangles(), nullptr);
    const QVector<QColor> colors = render(display, probes);
    EXPECT_NE(colors[0], kClear);
    EXPECT_NE(colors[1], kClear);
}

TEST_F(MeshDisplay, OwnVerticesMoveOnlyThisDisplayAndReuseBuffers)
{
    GeometryStack2::GeomStackTriangulated mesh = twoQuads();
    Velm::VGLSharedGeometry geometry(mesh, shared());
    Velm::HGLGeom moved(&geometry, shared());
    Velm::HGLGeom still(&geometry, shared());
    // Five positions for six vertices are refused, and the refusal must not leave a partial
    // override behind.
    EXPECT_FALSE(moved.setVertices(mesh.vertices.mid(1)));
    EXPECT_FALSE(moved.hasVertexOverride());

    QVector<QVector3D> up = mesh.vertices;
    for (QVector3D& p : up)
        p += QVector3D(0, 0.5f, 0); // sixteen pixels up: rows 8 to 23
    ASSERT_TRUE(moved.setVertices(up));
    Velm::VGLTexBufferVector3D* firstBuffer = moved.data()->positions();
    // The override lives in a buffer of the display's own, since writing to the shared one would
    // move every display of this geometry.
    EXPECT_NE(firstBuffer, geometry.data()->positions());
    ASSERT_TRUE(moved.setVertices(up));
    // A second update keeps the buffer object and does not allocate another.
    EXPECT_EQ(moved.data()->positions(), firstBuffer);

    const QVector<QPoint> probes{QPoint(28, 12), QPoint(28, 34)}; // above the mesh, inside the loaded mesh
    const QVector<QColor> movedColors = render(moved, probes);
    EXPECT_NE(movedColors[0], kClear);
    EXPECT_EQ(movedColors[1], kClear);
    // Drawn after the other display moved, from the same geometry, so a write to shared data would
    // show here.
    const QVector<QColor> stillColors = render(still, probes);
    EXPECT_EQ(stillColors[0], kClear);
    EXPECT_NE(stillColors[1], kClear);

    moved.resetVertices();
    EXPECT_FALSE(moved.hasVertexOverride());
    // After the reset the display points at the shared buffer again, not at a copy with the loaded
    // positions.
    EXPECT_EQ(moved.data()->positions(), geometry.data()->positions());
}

// Once a display has positions of its own, new ones write only what moved: the moved
// vertices and the corner normals of the polygons that use them. The buffers are
// filled with a mark after the first positions, so a texel written again shows; the
// moved texels must hold the new positions and the normals of a whole computation.
TEST_F(MeshDisplay, NewPositionsWriteOnlyTheMovedVerticesAndTheirPolygons)
{
    const GeometryStack2::GeomStackTriangulated mesh = twoQuads(); // vertices 1 and 4 are shared
    Velm::VGLSharedGeometry geometry(mesh, shared());
    const QVector3D mark(-7, -7, -7);
    struct Case
    {
        // Vertices 1 and 4 belong to both cells, so moving vertex 1 alone touches all eight
        // corners, while vertex 0 touches only the four of polygon 0. The empty case must write
        // nothing.
        QVector<int> moved;
        QVector<int> polygons; // whose corners are written
    } cases[] = {{{}, {}}, {{0}, {0}}, {{2}, {1}}, {{1}, {0, 1}}, {{0, 5}, {0, 1}}, {{0, 1, 2, 3, 4, 5}, {0, 1}}};
    for (const Case& c : cases) {
        // A new display for each case, so that no marks or positions carry over.
        Velm::HGLGeom display(&geometry, shared());
        ASSERT_TRUE(display.setVertices(mesh.vertices));
        Velm::VGLTexBufferVector3D* positions = display.data()->positions();
        Velm::VGLTexBufferVector3D* normals = display.data()->customNormals();
        // Written straight into the buffers, without the display knowing. It still has to find the
        // moved vertices by comparing with the positions it was given before, not with these
        // marks.
        positions->setData(QVector<QVector3D>(positions->count(), mark));
        normals->setData(QVector<QVector3D>(normals->count(), mark));

        // The depth shift grows with the vertex number, from 0.3 for vertex 0 to 1.8 for vertex 5,
        // so the cells tilt and their normals change even when all the vertices move.
        QVector<QVector3D> next = mesh.vertices;
        for (int v : c.moved)
            next[v] += QVector3D(0.1f, 0.2f, 0.3f * float(v + 1));
        ASSERT_TRUE(display.setVertices(next));
        EXPECT_EQ(display.data()->positions(), positions);
        const QVector<QVector3D> heldPositions = GLTest::texelElements(*positions);
        for (int v = 0; v < next.size(); ++v)
            EXPECT_EQ(heldPositions[v], c.moved.contains(v) ? next[v] : mark) << "vertex " << v;
        // Computed for the whole mesh from the new positions, so the partial update must give the
        // same normals as a full one.
        const QVector<QVector3D> expected =
            GeometryStack2::computeCornerNormals(next, mesh.polygonVertexIndices, mesh.polygonStarts);
        // Both polygons have four corners, so corner / 4 is the polygon: corner 5 belongs to
        // polygon 1.
        const QVector<QVector3D> heldNormals = GLTest::texelElements(*normals);
        for (int corner = 0; corner < expected.size(); ++corner)
            EXPECT_EQ(heldNormals[corner], c.polygons.contains(corner / 4) ? expected[corner] : mark)
                << "corner " << corner << " of a case moving " << c.moved.size() << " vertices";
    }
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST_F(MeshDisplay, OnlyPassOneIsAskedFor)
{
    Velm::VGLSharedGeometry geometry(twoQuads(), shared());
    Velm::HGLGeom display(&geometry, shared());
    EXPECT_FALSE(display.hasPass(0));
    EXPECT_TRUE(display.hasPass(1));
    EXPECT_FALSE(display.hasPass(2));
}

// Collects the names GL reports as existing by trying 1 to 3999; a higher name would go unnoticed.
// GL reports a texture or buffer name only once it has been bound, so names merely reserved are
// not counted.
QSet<GLuint> liveNames(GLboolean (*isName)(GLuint))
{
    QSet<GLuint> names;
    for (GLuint n = 1; n < 4000; ++n)
        if (isName(n))
            names.insert(n);
    return names;
}

// This wrapper and the two below give the queries one plain function type. The buffer and program
// queries are member functions and can't be passed as such pointers.
GLboolean isTexture(GLuint n)
{
    return glIsTexture(n);
}
GLboolean isBuffer(GLuint n)
{
    return GLTest::gl()->glIsBuffer(n);
}
GLboolean isProgram(GLuint n)
{
    return GLTest::gl()->glIsProgram(n);
}

// Full-screen targets belong to the viewport: a second mesh adds none.
TEST_F(MeshDisplay, DisplaysOfOneViewportShareTheirRenderTargets)
{
    Velm::VGLSharedGeometry geometry(twoQuads(), shared());
    Velm::HGLGeom first(&geometry, shared());
    Velm::HGLGeom second(&geometry, shared());
    QMatrix4x4 aside;
    // Half a unit is 16 pixels, which puts the second mesh on rows 8 to 23, clear of the first on
    // rows 24 to 39.
    aside.translate(0, 0.5f, 0);
    second.setModelMatrix(aside);
    GLTest::Target target(kMeshSize, kClear);
    first.draw(target.orthoContext());
    // Both displays exist by now and the first draw has made the offscreen targets, so any further
    // texture would come from the second draw.
    const int texturesAfterFirst = liveNames(isTexture).size();
    second.draw(target.orthoContext());
    EXPECT_EQ(liveNames(isTexture).size(), texturesAfterFirst);
    EXPECT_TRUE(first.surfaceMaterial()->lastDrawWasTwoPass());
    EXPECT_TRUE(second.surfaceMaterial()->lastDrawWasTwoPass());
    // Both meshes are on screen: the second pass did not wipe the first.
    EXPECT_NE(target.pixel(28, 34), kClear);
    EXPECT_NE(target.pixel(28, 12), kClear);
}

// Building and destroying displays many times leaves no GL names behind.
TEST_F(MeshDisplay, DisplaysReleaseEveryGLName)
{
    // Created before the names are collected, so its own buffers and textures belong to the
    // baseline.
    Velm::VGLSharedGeometry geometry(twoQuads(), shared());
    const QSet<GLuint> textures = liveNames(isTexture);
    const QSet<GLuint> buffers = liveNames(isBuffer);
    const QSet<GLuint> programs = liveNames(isProgram);
    for (int round = 0; round < 12; ++round) {
        Velm::HGLGeom display(&geometry, shared());
        // Selection and positions make the display allocate buffers of its own, which its
        // destructor then has to release as well.
        display.setPolygonSelection({true, false});
        display.setVertices(twoQuads().vertices);
        render(display, {QPoint(32, 32)});
        if (round == 0) {
            // The check can see what a display holds.
            EXPECT_GT(liveNames(isTexture).size(), textures.size());
            EXPECT_GT(liveNames(isBuffer).size(), buffers.size());
            EXPECT_GT(liveNames(isProgram).size(), programs.size());
        }
    }
    // Destroyed without a context current: the display makes the shared one current.
    {
        // On the heap, so that it can be deleted at a chosen moment, after the context has been
        // released.
        auto* display = new Velm::HGLGeom(&geometry, shared());
        display->setVertices(twoQuads().vertices);
        shared()->context()->doneCurrent();
        delete display;
    }
    // The queries below need a current context, whatever the deletion left behind.
    ASSERT_TRUE(shared()->makeCurrent());
    // Sets are compared, not sizes, so a leaked name can't be offset by another one that vanished.
    EXPECT_EQ(liveNames(isTexture), textures);
    EXPECT_EQ(liveNames(isBuffer), buffers);
    EXPECT_EQ(liveNames(isProgram), programs);
}

} // namespace
