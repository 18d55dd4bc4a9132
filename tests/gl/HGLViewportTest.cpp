// Module viewports from the factory: background first, then the meshes with
// the screen-space shadow, checked on the shown widget's pixels.
#include "ViewportTestSupport.h"

#include "gl/HGLBackground.h"
#include "gl/HGLGeom.h"
#include "gl/HGLViewport.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VGLObjectShadow.h"
#include "gl/VGLSharedGeometry.h"

namespace {

const QSize kViewportSize(128, 128);

// A plane over [-x, x] x [y0, y1] at height z, facing +z.
GeometryStack2::GeomStackTriangulated plane(float x, float y0, float y1, float z)
{
    const QVector<QVector3D> v{{-x, y0, z}, {x, y0, z}, {x, y1, z}, {-x, y1, z}};
    return GeometryStack2::GeomStackTriangulated(v, {0, 1, 2, 3}, {4}, {0, 4}, {}, {}, {}, {}, {}, {}, {}, QString());
}

class ModuleViewport : public GLTest::Fixture
{
protected:
    void SetUp() override
    {
        GLTest::Fixture::SetUp();
        if (IsSkipped())
            return;
        background = std::make_unique<Velm::HGLBackground>(shared());
        // A far plane filling the view and a near plane over the upper half,
        // two units closer to the camera.
        farGeometry = std::make_unique<Velm::VGLSharedGeometry>(plane(1.5f, -1.5f, 1.5f, 0.0f), shared());
        nearGeometry = std::make_unique<Velm::VGLSharedGeometry>(plane(1.5f, 0.0f, 1.5f, 2.0f), shared());
        farMesh = makeMesh(farGeometry.get(), QColor(200, 200, 200));
        nearMesh = makeMesh(nearGeometry.get(), QColor(120, 160, 220));
    }
    void TearDown() override
    {
        shared()->makeCurrent();
        farMesh.reset();
        nearMesh.reset();
        farGeometry.reset();
        nearGeometry.reset();
        background.reset();
        GLTest::Fixture::TearDown();
    }
    std::unique_ptr<Velm::HGLGeom> makeMesh(Velm::VGLSharedGeometry* geometry, QColor color)
    {
        auto mesh = std::make_unique<Velm::HGLGeom>(geometry, shared());
        mesh->setColor(color);
        mesh->setWireframeVisible(false);
        return mesh;
    }
    QImage render(bool shadow, bool withNear = true)
    {
        Velm::HGLViewportFactory factory(background.get(), shadow, shared());
        std::unique_ptr<Velm::HGLViewport> viewport(factory.create(&camera));
        viewport->addGeom(farMesh.get());
        if (withNear)
            viewport->addGeom(nearMesh.get());
        ViewportTest::show(*viewport, kViewportSize);
        return viewport->grabFramebuffer();
    }

    Velm::VCamera3D camera = ViewportTest::orthoCamera();
    std::unique_ptr<Velm::HGLBackground> background;
    std::unique_ptr<Velm::VGLSharedGeometry> farGeometry, nearGeometry;
    std::unique_ptr<Velm::HGLGeom> farMesh, nearMesh;
};

TEST_F(ModuleViewport, StartsWithTheBackgroundThenItsOwnShadowObject)
{
    Velm::HGLViewportFactory factory(background.get(), true, shared());
    std::unique_ptr<Velm::HGLViewport> a(factory.create(&camera));
    std::unique_ptr<Velm::HGLViewport> b(factory.create(&camera));
    ASSERT_EQ(a->objects(0).size(), 2);
    EXPECT_EQ(a->objects(0)[0], background.get());
    EXPECT_EQ(a->objects(0)[1], a->shadow());
    EXPECT_EQ(b->objects(0)[0], background.get());
    EXPECT_NE(a->shadow(), b->shadow());
    EXPECT_TRUE(a->shadow()->isEnabled());
    std::unique_ptr<Velm::HGLViewport> unshadowed(
        Velm::HGLViewportFactory(background.get(), false, shared()).create(&camera));
    EXPECT_FALSE(unshadowed->shadow()->isEnabled());
}

TEST_F(ModuleViewport, MeshesAreDrawnInTheOrderAddedAndRemovingAnUnknownMeshChangesNothing)
{
    Velm::HGLViewportFactory factory(background.get(), true, shared());
    std::unique_ptr<Velm::HGLViewport> viewport(factory.create(&camera));
    viewport->addGeom(farMesh.get());
    viewport->addGeom(nearMesh.get());
    viewport->removeGeom(reinterpret_cast<Velm::HGLGeom*>(&camera));
    EXPECT_EQ(viewport->shadow()->geoms(), (QVector<Velm::HGLGeom*>{farMesh.get(), nearMesh.get()}));
    viewport->removeGeom(farMesh.get());
    EXPECT_EQ(viewport->shadow()->geoms(), (QVector<Velm::HGLGeom*>{nearMesh.get()}));
}

// The pixel just below the near plane's edge sees only the near plane in its
// sample window 12 pixels up: darkened by exactly the intensity 0.25. Far
// below the edge, and with the shadow off, the far plane keeps its colour.
TEST_F(ModuleViewport, ShadowDarkensTheFarPlaneJustBelowTheNearOneByTheIntensity)
{
    const QImage shadowed = render(true);
    const QImage plain = render(false);
    ViewportTest::saveScreenshot(shadowed, QStringLiteral("module-viewport-shadow"));
    ViewportTest::saveScreenshot(plain, QStringLiteral("module-viewport-no-shadow"));
    const int edgeRow = kViewportSize.height() / 2; // first row of the far plane
    for (int channel = 0; channel < 3; ++channel) {
        auto value = [&](const QImage& image, int row) {
            const QColor c = image.pixelColor(64, row);
            return channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue();
        };
        EXPECT_NEAR(value(plain, edgeRow) - value(shadowed, edgeRow), 0.25 * 255, 1.5) << "channel " << channel;
        // A flat area without anything nearer above it is untouched.
        EXPECT_EQ(value(shadowed, 110), value(plain, 110)) << "channel " << channel;
        // The near plane itself has nothing in front of it.
        EXPECT_EQ(value(shadowed, 20), value(plain, 20)) << "channel " << channel;
    }
    // The background stays behind the meshes: a view of the far plane alone
    // shows the mesh colour everywhere, not the gradient.
    const QImage farOnly = render(true, false);
    EXPECT_EQ(farOnly.pixelColor(64, 20), plain.pixelColor(64, 110));
}

TEST_F(ModuleViewport, DeletingOneViewportLeavesTheOtherDrawingTheSharedBackground)
{
    Velm::HGLViewportFactory factory(background.get(), true, shared());
    std::unique_ptr<Velm::HGLViewport> first(factory.create(&camera));
    std::unique_ptr<Velm::HGLViewport> second(factory.create(&camera));
    second->addGeom(farMesh.get());
    ViewportTest::show(*first, QSize(32, 32));
    ViewportTest::show(*second, QSize(32, 32));
    const QImage before = second->grabFramebuffer();
    first.reset();
    const QImage after = second->grabFramebuffer();
    EXPECT_EQ(before, after);
}

TEST_F(ModuleViewport, ShadowTargetsFollowTheViewportSize)
{
    Velm::HGLViewportFactory factory(background.get(), true, shared());
    std::unique_ptr<Velm::HGLViewport> viewport(factory.create(&camera));
    viewport->addGeom(farMesh.get());
    ViewportTest::show(*viewport, QSize(40, 40));
    viewport->grabFramebuffer();
    const Velm::VGLObjectShadow::Targets* targets = viewport->shadow()->targets();
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->size, QSize(40, 40));
    viewport->grabFramebuffer();
    EXPECT_EQ(viewport->shadow()->targets(), targets);
    viewport->resize(30, 20);
    viewport->grabFramebuffer();
    ASSERT_NE(viewport->shadow()->targets(), nullptr);
    EXPECT_EQ(viewport->shadow()->targets()->size, QSize(30, 20));
    viewport->shadow()->setEnabled(false);
    viewport->grabFramebuffer();
    EXPECT_EQ(viewport->shadow()->targets(), nullptr);
}

// Objects whose programs could not be built (here: made with no context
// current) skip their passes instead of drawing with a null program.
TEST_F(ModuleViewport, ObjectsWithoutProgramsSkipTheirPassesAndTheMeshesStillShow)
{
    Velm::HGLBackground noBackground(nullptr);
    QOpenGLContext::currentContext()->doneCurrent();
    auto* shadow = new Velm::VGLObjectShadow();
    shared()->makeCurrent();
    EXPECT_FALSE(shadow->offscreenSupported());
    std::unique_ptr<Velm::HGLViewport> viewport(new Velm::HGLViewport(&camera, &noBackground, shadow, shared()));
    viewport->setBackgroundColor(QColor(0, 0, 255));
    viewport->addGeom(farMesh.get());
    ViewportTest::show(*viewport, QSize(32, 32));
    const QImage image = viewport->grabFramebuffer();
    const QImage plain = render(false, false);
    EXPECT_EQ(image.pixelColor(16, 16), plain.pixelColor(64, 64));
}

} // namespace
