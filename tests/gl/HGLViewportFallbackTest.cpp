// On a driver without float render targets (OpenGL 2.1 without
// GL_ARB_texture_float) a module viewport turns its shadow pass off when its
// context is initialised and still shows the meshes. Mesa is told so before
// the application (and its global share context) exists.
#include "ViewportTestSupport.h"

#include "gl/HGLBackground.h"
#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VGLObjectShadow.h"
#include "gl/VGLSharedGeometry.h"

namespace {

const bool g_noFloatTextures = GLTest::emulateMesaDriver("2.1", "-GL_ARB_texture_float");

using ViewportWithoutFloatTargets = GLTest::Fixture;

TEST_F(ViewportWithoutFloatTargets, MeshesShowWithoutTheShadowPass)
{
    ASSERT_TRUE(g_noFloatTextures);
    Velm::VCamera3D camera = ViewportTest::orthoCamera();
    Velm::HGLBackground background(shared());
    Velm::VGLSharedGeometry geometry(GLTest::flatQuad(0.5f), shared());
    auto mesh = std::make_unique<Velm::HGLGeom>(&geometry, shared());
    mesh->setColor(QColor(200, 60, 60));
    mesh->setWireframeVisible(false);
    Velm::HGLViewportFactory factory(&background, true, shared());
    std::unique_ptr<Velm::HGLViewport> viewport(factory.create(&camera));
    viewport->addGeom(mesh.get());
    ViewportTest::show(*viewport, QSize(64, 64));
    const QImage image = viewport->grabFramebuffer();
    ViewportTest::saveScreenshot(image, QStringLiteral("module-viewport-no-float-targets"));

    EXPECT_FALSE(viewport->offscreenPassesSupported());
    EXPECT_FALSE(viewport->shadow()->offscreenSupported());
    EXPECT_TRUE(viewport->shadow()->isEnabled());
    EXPECT_EQ(viewport->shadow()->targets(), nullptr);
    // The lit red surface in the middle, the grey background at the corner.
    const QColor centre = image.pixelColor(32, 32);
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 100);
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_EQ(corner.red(), corner.green());
    viewport.reset();
    shared()->makeCurrent();
    mesh.reset();
}

} // namespace
