// The lit surface material and the two-sided mesh displays over it, drawn
// offscreen and read back pixel by pixel.
#include "GLTestSupport.h"

#include "gl/VGLDataGeomStackTriangulated.h"
#include "gl/VGLGeomStack.h"
#include "gl/VGLMaterialSurface.h"
#include "gl/VGLMesh.h"
#include "gl/VGLMeshBuffers.h"
#include "gl/VGLMeshMaterials.h"
#include "gl/VGLObjectRenderer.h"
#include "gl/VGLTexture.h"

#include <QImage>

#include <cmath>

namespace {

// Draws small meshes into an offscreen target and compares single pixels with colours computed on
// the CPU. The first tests draw one data object with one material through drawOnce; the later ones
// draw VGLGeomStack and VGLMesh::Mesh, two ways to display a mesh with a front and a back. A
// material takes up its settings at the next draw, so a test changes them, draws again and only
// then reads pixels or built settings. The targets are cleared to alpha 0, so a pixel with that
// alpha was not painted.
const QSize kSurfaceSize(64, 64);
// The channels differ, so swapped ones would show. The mesh displays have this colour on their
// front without being given it, and the later tests count on that.
const QColor kBase(61, 129, 255);

using SurfaceMaterial = GLTest::Fixture;

// Expected bytes of a lit pixel, from the lighting model written out: the
// ortho camera of Target::orthoContext sits at z = +5, the light comes from
// the eye along +z, the plane is z = x * slope.
QColor litPlanePixel(const QColor& c, QPoint pixel, float slope, bool lighting)
{
    const double x = (pixel.x() + 0.5) * 2.0 / kSurfaceSize.width() - 1.0;
    const double y = 1.0 - (pixel.y() + 0.5) * 2.0 / kSurfaceSize.height();
    // (x, y, z) runs from an eye at (0, 0, 5) to the point on the plane, and d is its direction.
    // These rays fan out although the projection is orthographic, so the highlight varies across
    // the image.
    const double z = x * slope - 5.0;
    const double length = std::sqrt(x * x + y * y + z * z);
    const double d[3] = {x / length, y / length, z / length};
    const double nl = std::sqrt(slope * slope + 1.0);
    const double n[3] = {-slope / nl, 0.0, 1.0 / nl};
    const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    // The z part of the reflection d - 2 (d . n) n is enough, as the light comes along z. Turning
    // n round flips the sign of both dn and n[2], so their product stays and a reversed face is
    // expected to look like a front one.
    const double reflectedZ = d[2] - 2.0 * dn * n[2];
    // With slope 1.7320508 the normal's z is 1 / sqrt(1 + 3) = 0.5, so the colour is scaled by 0.5
    // + 0.5 * 0.5 = 0.75.
    const double diffuse = std::fabs(n[2]);
    const double specular = std::max(reflectedZ, 0.0);
    const double channels[3] = {c.redF(), c.greenF(), c.blueF()};
    int out[3];
    // Seen head-on the scale is 1 and the highlight adds 0.02 * 255 = 5, so a red of 61 becomes
    // 66. Alpha takes no part in the lighting.
    for (int k = 0; k < 3; ++k)
        out[k] = int(GLTest::toByte(lighting ? (0.5 + 0.5 * diffuse) * channels[k] + 0.02 * specular : channels[k]));
    return QColor(out[0], out[1], out[2], c.alpha());
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << what;
}

// 2 x 2 cells over [-0.6, 0.6] in x and y. They cover pixels 13 to 50 of the 64 in each direction
// and leave an empty border around them.
GeometryStack2::GeomStackTriangulated tiltedQuad(float slope, bool withTexCoords = false)
{
    return GLTest::gridMesh(
        2, 0.6f, [slope](float x, float) { return x * slope; }, withTexCoords);
}

// Draws the data with the material into a fresh target; returns the target.
// A target releases its framebuffer when it dies, so the previous one must be
// gone before the next is made (reset it first).
std::unique_ptr<GLTest::Target> drawOnce(Velm::VGLMaterialSurface& material, Velm::VGLData* data)
{
    auto target = std::make_unique<GLTest::Target>(kSurfaceSize, QColor(0, 0, 0, 0));
    // The renderer is made anew for each draw while the material stays with the caller, so its
    // build count carries over from one call to the next.
    Velm::VGLObjectRenderer renderer(data, &material, 0, false);
    renderer.draw(target->orthoContext());
    return target;
}

TEST_F(SurfaceMaterial, LightingFollowsTheAngleToTheEyeOnBothFaces)
{
    // One probe is near the view axis and the other two lie off it on different sides, where the
    // direction to the eye is slanted. All are inside the quad.
    const QPoint probes[] = {QPoint(32, 32), QPoint(24, 40), QPoint(40, 20)};
    struct Case
    {
        float slope;
        bool reversed;
        bool lighting;
    } cases[] = {
        {0.0f, false, true}, {0.0f, true, true}, {1.7320508f, false, true}, {0.0f, false, false}, {1.0f, true, true}};
    for (const Case& c : cases) {
        GeometryStack2::GeomStackTriangulated mesh = tiltedQuad(c.slope);
        if (c.reversed) {
            // Reverse every polygon's winding: the normals point away from the eye.
            for (int p = 0; p < mesh.polygonCount(); ++p)
                std::reverse(mesh.polygonVertexIndices.begin() + mesh.polygonStarts[p],
                             mesh.polygonVertexIndices.begin() + mesh.polygonStarts[p + 1]);
            // The loop turned only the corner indices. The mesh is built anew from them, with
            // empty lists for the rest, so that no normal or triangle of the old winding is
            // carried over.
            mesh = GeometryStack2::GeomStackTriangulated(mesh.vertices, mesh.polygonVertexIndices, mesh.polygonSizes,
                                                         mesh.polygonStarts, {}, {}, {}, {}, {}, {}, {}, QString());
        }
        Velm::VGLDataGeomStackTriangulated data(mesh);
        Velm::VGLMaterialSurface material;
        material.setColor(kBase);
        material.setLightingEnabled(c.lighting);
        auto target = drawOnce(material, &data);
        ASSERT_TRUE(material.hasProgram());
        for (QPoint p : probes) {
            const std::string what = "slope " + std::to_string(c.slope) + (c.reversed ? " back" : " front")
                                     + (c.lighting ? " lit" : " unlit") + " at " + std::to_string(p.x()) + ","
                                     + std::to_string(p.y());
            expectNear(target->pixel(p.x(), p.y()), litPlanePixel(kBase, p, c.slope, c.lighting), 2, what);
        }
        // This pixel is outside the quad and must keep the clear colour.
        EXPECT_EQ(target->pixel(1, 1), QColor(0, 0, 0, 0));
        EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    }
}

TEST_F(SurfaceMaterial, OpacityAndGhostChangeOnlyWhatTheySay)
{
    Velm::VGLDataGeomStackTriangulated data(tiltedQuad(0.0f));
    Velm::VGLMaterialSurface material;
    material.setColor(kBase);
    material.setLightingEnabled(false);
    material.setOpacity(0.5f);
    auto target = drawOnce(material, &data);
    // 0.5 * 255 = 127.5 rounds to alpha 128; the colour channels are not scaled by the opacity.
    expectNear(target->pixel(32, 32), QColor(61, 129, 255, 128), 1, "half opacity");

    material.setOpacity(1.0f);
    material.setGhostEffectEnabled(true);
    target.reset();
    target = drawOnce(material, &data);
    // The ghost grey is the plain mean of the channels, not weighted by brightness: (61 + 129 +
    // 255) / 3 = 148.
    const int grey = int(GLTest::toByte((kBase.redF() + kBase.greenF() + kBase.blueF()) / 3.0));
    expectNear(target->pixel(32, 32), QColor(grey, grey, grey, 255), 1, "ghost");
}

TEST_F(SurfaceMaterial, DataObjectDecidesTextureAndColourFeatures)
{
    const GeometryStack2::GeomStackTriangulated mesh = tiltedQuad(0.0f, true);
    Velm::VGLDataGeomStackTriangulated data(mesh);
    Velm::VGLMaterialSurface material;
    material.setColor(kBase);
    material.setLightingEnabled(false);

    // Texture coordinates without a texture: plain colour.
    auto target = drawOnce(material, &data);
    EXPECT_FALSE(material.builtSettings().textureEnabled);
    expectNear(target->pixel(32, 32), kBase, 1, "no texture set");

    QImage image(2, 2, QImage::Format_RGBA8888);
    // One colour all over, so the expected pixel does not depend on where the texture coordinates
    // fall.
    image.fill(QColor(200, 10, 10, 255));
    Velm::VGLTexture texture(image, GL_NEAREST, GL_CLAMP_TO_EDGE);
    material.setTexture(&texture);
    target.reset();
    target = drawOnce(material, &data);
    EXPECT_TRUE(material.builtSettings().textureEnabled);
    expectNear(target->pixel(32, 32), QColor(200, 10, 10, 255), 1, "texture");

    // Index colours replace the texture; corner colours win over both.
    const int corners = data.cornerCount();
    // Each corner takes index 1, the second colour. Were the indices lost and read as 0, the green
    // one would show.
    ASSERT_TRUE(data.setColors({QColor(10, 200, 10), QColor(10, 10, 200)}, QVector<int>(corners, 1)));
    target.reset();
    target = drawOnce(material, &data);
    // The texture is still enabled in the built settings: index colours win over it in the
    // picture, not by switching it off.
    EXPECT_EQ(Velm::VGLMaterialSurface::features(material.builtSettings()),
              (QStringList{"isTextureEnabled", "isIndexColorEnabled"}));
    expectNear(target->pixel(32, 32), QColor(10, 10, 200, 255), 1, "index colours");
    ASSERT_TRUE(data.setCornerColors(QVector<QColor>(corners, QColor(250, 250, 0))));
    target.reset();
    target = drawOnce(material, &data);
    expectNear(target->pixel(32, 32), QColor(250, 250, 0, 255), 1, "corner colours");

    // Colours of the wrong length would be read past their end: refused.
    EXPECT_FALSE(data.setCornerColors(QVector<QColor>(corners - 3, QColor(0, 0, 0))));
    // The number of indices is right here, but index 1 has no entry in a list of one colour.
    EXPECT_FALSE(data.setColors({QColor(0, 0, 0)}, QVector<int>(corners, 1)));
    // A refusal leaves the earlier corner colours in place.
    EXPECT_TRUE(data.hasCornerColors());
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

TEST_F(SurfaceMaterial, OnlyAChangedSettingRebuildsAtTheNextDraw)
{
    Velm::VGLDataGeomStackTriangulated data(tiltedQuad(0.0f));
    Velm::VGLMaterialSurface material;
    drawOnce(material, &data).reset();
    // Read after a first draw, so the checks below count only rebuilds caused by a change and do
    // not depend on how many builds the first draw took.
    const int built = material.buildCount();
    // Setting the value the material already has must not count as a change.
    material.setColor(material.color());
    drawOnce(material, &data).reset();
    EXPECT_EQ(material.buildCount(), built);
    material.setColor(QColor(1, 2, 3));
    EXPECT_EQ(material.buildCount(), built) << "setters only record the wish";
    // Two draws after the change give one rebuild: the first takes up the new colour, the second
    // finds nothing new.
    drawOnce(material, &data).reset();
    drawOnce(material, &data).reset();
    EXPECT_EQ(material.buildCount(), built + 1);
}

// A closed box seen from outside shows front colours; cut open, the far
// inside walls show the back colour.
GeometryStack2::GeomStackTriangulated box(bool open)
{
    // Corners 0 to 3 form the square at z = -0.5 and 4 to 7 the one at z = 0.5 in the same order,
    // so corner i + 4 lies straight in front of corner i.
    const QVector<QVector3D> v{{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                               {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // Outward-facing quads; the +z face first.
    QVector<QVector<int>> faces{{4, 5, 6, 7}, {1, 0, 3, 2}, {0, 4, 7, 3}, {5, 1, 2, 6}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    // This opens the box towards +z, so the +z face has to stay first in the list.
    if (open)
        faces.removeFirst();
    // starts holds the running corner count after a leading 0, one entry more than there are
    // faces: 0, 4 and so on up to 24 for the closed box, up to 20 for the open one.
    QVector<int> corners, sizes, starts{0};
    for (const QVector<int>& f : faces) {
        corners << f;
        sizes << 4;
        starts << corners.size();
    }
    return GeometryStack2::GeomStackTriangulated(v, corners, sizes, starts, {}, {}, {}, {}, {}, {}, {}, QString());
}

TEST_F(SurfaceMaterial, TwoSidedDisplaysShowFrontAndBackColours)
{
    // The centre ray passes through the middle of the box. In the box's own frame it points back
    // to the eye along about (-0.47, 0.34, 0.81), largest in z, so it crosses the +z face and,
    // with that face gone, meets the inside of the -z wall.
    QMatrix4x4 tilt;
    tilt.rotate(20.0f, 1, 0, 0);
    tilt.rotate(30.0f, 0, 1, 0);
    for (bool open : {false, true}) {
        const GeometryStack2::GeomStackTriangulated mesh = box(open);
        Velm::VGLGeomStack geom(mesh);
        // Without the wireframe no line can cover the pixel that is probed.
        geom.setWireframeVisible(false);
        geom.setLightingEnabled(false);
        Velm::VGLMesh::BuffersOwner buffers(mesh);
        Velm::VGLMesh::MaterialsStandard materials;
        materials.setLightingEnabled(false);
        Velm::VGLMesh::Mesh assembled(&buffers, &materials);
        assembled.setWireframeVisible(false);
        QImage shot;
        // The casts give the braces one element type; pointers to two different classes would not
        // deduce one.
        for (Velm::VGLObject* display :
             {static_cast<Velm::VGLObject*>(&geom), static_cast<Velm::VGLObject*>(&assembled)}) {
            GLTest::Target target(kSurfaceSize, QColor(0, 0, 0, 0));
            // VGLGeomStack switches lighting of its front surface only.
            if (display == &geom)
                geom.setModelMatrix(tilt);
            else
                assembled.setModelMatrix(tilt);
            display->draw(target.orthoContext());
            const QColor centre = target.pixel(32, 32);
            if (display == &geom)
                shot = target.fbo()->toImage();
            if (!open) {
                expectNear(centre, QColor(61, 129, 255), 1, "closed box front");
            } else {
                // Through the opening the inner walls face away: back colour,
                // lit by the back material of each display.
                EXPECT_LT(std::abs(centre.red() - centre.blue()), 40) << "open box shows the grey back";
                // Needed beside the colour check: an unpainted pixel is (0, 0, 0, 0) and would
                // pass as grey.
                EXPECT_GT(centre.alpha(), 250);
            }
        }
        // For a look at the result: ORLIM_SCREENSHOT_DIR=/some/folder.
        const QString folder = qEnvironmentVariable("ORLIM_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shot.scaled(256, 256).save(folder + (open ? "/two-sided-open.png" : "/two-sided-closed.png"));
        EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
    }
}

TEST_F(SurfaceMaterial, DisplayOpacityHalvesAlphaBothWays)
{
    const GeometryStack2::GeomStackTriangulated mesh = tiltedQuad(0.0f);
    Velm::VGLGeomStack geom(mesh);
    geom.setWireframeVisible(false);
    geom.setLightingEnabled(false);
    geom.setOpacity(0.5f);
    Velm::VGLMesh::BuffersOwner buffers(mesh);
    Velm::VGLMesh::MaterialsStandard materials;
    materials.setLightingEnabled(false);
    // VGLGeomStack takes the opacity itself, while the assembled mesh gets it through its
    // materials; both ways must give the same pixel.
    materials.setOpacity(0.5f);
    Velm::VGLMesh::Mesh assembled(&buffers, &materials);
    assembled.setWireframeVisible(false);
    for (Velm::VGLObject* display : {static_cast<Velm::VGLObject*>(&geom), static_cast<Velm::VGLObject*>(&assembled)}) {
        GLTest::Target target(kSurfaceSize, QColor(0, 0, 0, 0));
        display->draw(target.orthoContext());
        expectNear(target.pixel(32, 32), QColor(61, 129, 255, 128), 1, "half opacity");
    }
}

TEST_F(SurfaceMaterial, MeshRefusesMismatchedVerticesAndSelections)
{
    const GeometryStack2::GeomStackTriangulated mesh = tiltedQuad(0.0f);
    Velm::VGLMesh::BuffersOwner buffers(mesh);
    Velm::VGLMesh::MaterialsStandard materials;
    materials.setLightingEnabled(false);
    Velm::VGLMesh::Mesh assembled(&buffers, &materials);
    assembled.setWireframeVisible(false);
    // One vertex short of what the buffers were built for, so the call is refused although the
    // normals are complete.
    EXPECT_FALSE(assembled.setVertices(mesh.vertices.mid(1), mesh.normals));
    // Two flags for a mesh of four polygons.
    EXPECT_FALSE(
        assembled.setPolygonSelection(QVector<bool>(2, true), mesh.trianglePolygonIndices, mesh.polygonStarts));
    // No polygons at all beside the mesh's triangles.
    EXPECT_FALSE(assembled.setPolygonSelection({}, mesh.trianglePolygonIndices, {}));
    // The refused calls must not leave half a selection behind.
    EXPECT_FALSE(assembled.hasPolygonSelection());

    // Only polygon 0 (bottom left cell) selected; then moved up by 0.6.
    QVector<bool> mask(mesh.polygonCount(), false);
    mask[0] = true;
    ASSERT_TRUE(assembled.setPolygonSelection(mask, mesh.trianglePolygonIndices, mesh.polygonStarts));
    {
        GLTest::Target target(kSurfaceSize, QColor(0, 0, 0, 0));
        assembled.draw(target.orthoContext());
        // Pixel (24, 40) looks at about (-0.23, -0.27), in the bottom left cell, and (40, 24) at
        // about (0.27, 0.23), in the top right one.
        expectNear(target.pixel(24, 40), kBase, 1, "selected cell");
        EXPECT_EQ(target.pixel(40, 24).alpha(), 0) << "unselected cell";
    }
    // Cleared first, so that the whole quad is drawn again and not only polygon 0.
    assembled.clearPolygonSelection();
    QVector<QVector3D> moved = mesh.vertices;
    for (QVector3D& p : moved)
        p += QVector3D(0, 0.6f, 0);
    // A shift does not turn the surface, so the old normals still fit.
    ASSERT_TRUE(assembled.setVertices(moved, mesh.normals));
    GLTest::Target target(kSurfaceSize, QColor(0, 0, 0, 0));
    assembled.draw(target.orthoContext());
    EXPECT_EQ(target.pixel(32, 60).alpha(), 0) << "the lowest rows are empty after the move";
    // The quad now spans y from 0 to 1.2. Row 4 looks at y = 1 - 4.5 * 2 / 64 = 0.86, above the
    // old top edge at 0.6, so colour here proves the move.
    expectNear(target.pixel(32, 4), kBase, 1, "the top edge is covered after the move");
}

} // namespace
