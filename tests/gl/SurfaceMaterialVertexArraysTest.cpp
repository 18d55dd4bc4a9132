// The lit surface material on a driver without float textures: it draws from
// vertex arrays gathered on the CPU and must show the same pictures as with
// texture buffers. Mesa is told so before the application exists.
#include "GLTestSupport.h"

#include "gl/VGLDataGeomStackTriangulated.h"
#include "gl/VGLFeatures.h"
#include "gl/VGLMaterialSurface.h"
#include "gl/VGLObjectRenderer.h"
#include "gl/VGLTexture.h"

#include <QImage>

namespace {

const bool g_noFloatTextures = GLTest::emulateMesaDriver("2.1", "-GL_ARB_texture_float");
const QSize kSize(64, 64);

using SurfaceMaterialVertexArrays = GLTest::Fixture;

TEST_F(SurfaceMaterialVertexArrays, EveryFeatureDrawsFromGatheredCorners)
{
    ASSERT_TRUE(g_noFloatTextures);
    ASSERT_FALSE(Velm::VGLFeatures::current().vertexPulling());
    const GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(
        2, 0.6f, [](float, float) { return 0.0f; }, true);
    Velm::VGLDataGeomStackTriangulated data(mesh);
    Velm::VGLMaterialSurface material;
    material.setColor(QColor(61, 129, 255));
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(QColor(200, 10, 10, 255));
    Velm::VGLTexture texture(image, GL_NEAREST, GL_CLAMP_TO_EDGE);
    const int corners = data.cornerCount();

    struct Step
    {
        const char* what;
        std::function<void()> change;
        QColor expected; // unlit colour at the centre
    } steps[] = {
        {"plain", [] {}, QColor(61, 129, 255)},
        {"texture", [&] { material.setTexture(&texture); }, QColor(200, 10, 10)},
        {"index colours",
         [&] {
             data.setColors({QColor(1, 2, 3), QColor(10, 10, 200)}, QVector<int>(corners, 1));
         },
         QColor(10, 10, 200)},
        {"corner colours", [&] { data.setCornerColors(QVector<QColor>(corners, QColor(250, 250, 0))); },
         QColor(250, 250, 0)},
    };
    for (bool lighting : {false, true}) {
        material.setLightingEnabled(lighting);
        material.clearTexture();
        data.clearColors();
        data.clearCornerColors();
        for (const Step& step : steps) {
            step.change();
            GLTest::Target target(kSize, QColor(0, 0, 0, 0));
            Velm::VGLObjectRenderer renderer(&data, &material, 0, false);
            renderer.draw(target.orthoContext());
            ASSERT_TRUE(material.hasProgram()) << step.what;
            // Head-on at the centre: the lit colour is the colour plus the
            // specular 0.02 (reflect . light = 5 / |v| ~ 1 at the centre).
            const QColor actual = target.pixel(32, 32);
            const int extra = lighting ? 5 : 0;
            EXPECT_NEAR(actual.red(), std::min(255, step.expected.red() + extra), 1) << step.what << lighting;
            EXPECT_NEAR(actual.green(), std::min(255, step.expected.green() + extra), 1) << step.what << lighting;
            EXPECT_NEAR(actual.blue(), std::min(255, step.expected.blue() + extra), 1) << step.what << lighting;
            EXPECT_EQ(target.pixel(1, 1).alpha(), 0);
        }
    }
    EXPECT_TRUE(GLTest::takeGLErrors().isEmpty());
}

} // namespace
