// Surface picking and the picking navigation over one mesh, driven by QTest
// events on a shown viewport. Expected hits come from intersecting the camera
// ray with the plane by hand (to float precision of rays from a near plane
// at 0.01).
#define QTEST_QPA_MOUSE_HANDLING
#include "ViewportTestSupport.h"

#include "gl/SurfacePicking.h"
#include "gl/VContextNavigation2WithGeom.h"
#include "gl/VViewport.h"
#include "mesh/MeshComponents.h"
#include "services/uiscale/PluginCursor.h"
#include "spatial/VRayTracerEmbree.h"

#include <QSignalSpy>

#include <cmath>

namespace {

// 101 pixels: pixel 50 is the centre of the view (NDC 0).
const QSize kSize(101, 101);
// Half the height of the 45 degree view at distance 1, about 0.414. At distance 5 the view
// therefore reaches 2.07 to each side.
const double kTan = std::tan(22.5 * M_PI / 180.0);

// Where the ray through a pixel meets the plane z = h for a camera at
// (0, 0, 5) looking down -z with a 45 degree view of a square viewport.
QVector3D onPlane(QPoint pixel, float h = 0.0f)
{
    // Pixel centres map to NDC, so pixel 50 gives 50.5 * 2 / 101 - 1 = 0. Pixel 60 gives 20 / 101,
    // about 0.198, which is x = 0.410 on the plane z = 0.
    const double x = (pixel.x() + 0.5) * 2.0 / kSize.width() - 1.0;
    const double y = 1.0 - (pixel.y() + 0.5) * 2.0 / kSize.height();
    const double d = 5.0 - h;
    return QVector3D(float(d * x * kTan), float(d * y * kTan), h);
}

// Does the triangle's (x, y) projection contain the point?
bool contains(const GeometryStack2::GeomStackTriangulated& mesh, int triangle, QVector3D p)
{
    const QVector3D a = mesh.vertices[mesh.triangleVertexIndices[3 * triangle]];
    const QVector3D b = mesh.vertices[mesh.triangleVertexIndices[3 * triangle + 1]];
    const QVector3D c = mesh.vertices[mesh.triangleVertexIndices[3 * triangle + 2]];
    // Twice the signed area of the triangle u, v, q; its sign tells on which side of the edge u-v
    // the point q lies.
    auto side = [](QVector3D u, QVector3D v, QVector3D q) {
        return (v.x() - u.x()) * (q.y() - u.y()) - (v.y() - u.y()) * (q.x() - u.x());
    };
    const float s0 = side(a, b, p), s1 = side(b, c, p), s2 = side(c, a, p);
    // Either winding is accepted, as all three signs only have to agree. The tolerance lets a
    // point on a shared edge or corner count for whichever neighbour the tracer reports.
    return (s0 >= -1e-6f && s1 >= -1e-6f && s2 >= -1e-6f) || (s0 <= 1e-6f && s1 <= 1e-6f && s2 <= 1e-6f);
}

class PickingNavigation : public ViewportTest::ContextFixture<Velm::VContextNavigation2WithGeom, Velm::VCamera3D>
{
protected:
    PickingNavigation() : ContextFixture(Velm::VCamera3D(45, QVector3D(0, 0, 5), QVector3D(), 1, 0.01f, 100.0f), kSize)
    {}
    // Needs the mesh, a member of this class that is built only after the base constructor has
    // run, so this must not be called from that constructor.
    std::unique_ptr<Velm::VContextNavigation2WithGeom> makeContext() override
    {
        return std::make_unique<Velm::VContextNavigation2WithGeom>(viewport.get(), &camera, mesh.vertices,
                                                                   mesh.triangleVertexIndices, QMatrix4x4());
    }
    void SetUp() override
    {
        // The base comes first because the spies need its context. A skip inside it only returns
        // from the base function, so it has to be checked again here before the context is used.
        ContextFixture::SetUp();
        if (IsSkipped())
            return;
        hover = std::make_unique<QSignalSpy>(context.get(), &Velm::VContextNavigation2WithGeom::sendPointsOverSurface);
        finished = std::make_unique<QSignalSpy>(context.get(), &Velm::VContextNavigation2::cameraFinishedMovement);
    }
    // Needs at least one recorded signal, since last() must not be called on an empty list.
    QVector<QVector3D> lastHover() const { return hover->last().at(0).value<QVector<QVector3D>>(); }

    // A 4 x 4 grid over [-1, 1]^2 in the plane z = 0, seen from +z: the view
    // shows about [-2.07, 2.07], so the edges of the view miss it.
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(4, 1.0f, [](float, float) { return 0.0f; });
    std::unique_ptr<QSignalSpy> hover, finished;
};

TEST_F(PickingNavigation, PickLandsWhereTheCameraRayMeetsTheMesh)
{
    for (QPoint pixel : {QPoint(50, 50), QPoint(60, 40), QPoint(33, 71)}) {
        Velm::VPointOnTriangle hit;
        ASSERT_TRUE(Velm::pickPointOnTriangle(pixel, QMatrix4x4(), context->rayTracer(), &camera, kSize, &hit));
        const QVector3D expected = onPlane(pixel);
        // The hit holds a triangle and its u and v, not a position, so the point is rebuilt from
        // the mesh before it is compared.
        EXPECT_LT((hit.position(mesh.vertices, mesh.triangleVertexIndices) - expected).length(), 1e-4f);
        EXPECT_TRUE(contains(mesh, hit.triangleIndex, expected)) << "triangle " << hit.triangleIndex;
    }
    // Recognisable values show that a miss leaves the output alone. Pixel (2, 2) meets the plane
    // at x = -1.97, well outside the mesh, which ends at -1.
    Velm::VPointOnTriangle untouched(7, 0.25f, 0.5f), hit = untouched;
    EXPECT_FALSE(Velm::pickPointOnTriangle(QPoint(2, 2), QMatrix4x4(), context->rayTracer(), &camera, kSize, &hit));
    EXPECT_EQ(hit, untouched);
}

TEST_F(PickingNavigation, ScaledModelMatrixPicksLikeAMeshTwiceAsLarge)
{
    QMatrix4x4 scale;
    scale.scale(2.0f);
    const GeometryStack2::GeomStackTriangulated large = GLTest::gridMesh(4, 2.0f, [](float, float) { return 0.0f; });
    Velm::VRayTracerEmbree largeTracer(large.vertices, large.triangleVertexIndices, true);
    // Pixel (12, 55) meets the plane at x = -1.56, which is off the unscaled mesh but on the
    // doubled one, so it is hit only if the matrix is applied.
    for (QPoint pixel : {QPoint(50, 50), QPoint(70, 20), QPoint(12, 55)}) {
        Velm::VPointOnTriangle scaled, plain;
        ASSERT_TRUE(Velm::pickPointOnTriangle(pixel, scale, context->rayTracer(), &camera, kSize, &scaled));
        ASSERT_TRUE(Velm::pickPointOnTriangle(pixel, QMatrix4x4(), &largeTracer, &camera, kSize, &plain));
        // Both grids are built with the same layout, so triangle numbers can be compared, and u
        // and v do not change under uniform scaling.
        EXPECT_EQ(scaled.triangleIndex, plain.triangleIndex);
        EXPECT_NEAR(scaled.u, plain.u, 1e-5);
        EXPECT_NEAR(scaled.v, plain.v, 1e-5);
    }
}

TEST_F(PickingNavigation, ProjectedPointsLandOnTheirPixelsWithNdcDepth)
{
    // Projection takes no mesh, so the pixels may lie anywhere in the view, including where a pick
    // would miss.
    const QVector<QPoint> pixels{{50, 50}, {10, 90}, {77, 3}};
    QVector<QVector3D> points;
    for (QPoint p : pixels)
        points << onPlane(p, 1.0f);
    const QVector<QVector3D> projected = Velm::projectPointsToWindow(points, QMatrix4x4(), &camera, kSize);
    ASSERT_EQ(projected.size(), 3);
    // Perspective depth of view distance 4 between near 0.01 and far 100.
    const double n = 0.01, f = 100, d = 4;
    // This is the OpenGL depth in the range -1 to 1, not a window depth from 0 to 1. Here it is
    // 1.0002 - 0.0050, about 0.9952.
    const double depth = (f + n) / (f - n) - 2 * f * n / ((f - n) * d);
    for (int i = 0; i < 3; ++i) {
        // The points pass through pixel centres, yet the result is the whole pixel index, which is
        // why it is compared exactly.
        EXPECT_EQ(projected[i].x(), pixels[i].x());
        EXPECT_EQ(projected[i].y(), pixels[i].y());
        EXPECT_NEAR(projected[i].z(), depth, 1e-5);
    }
}

TEST_F(PickingNavigation, MaskAndVertexUpdatesOfTheWrongSizeAreRefused)
{
    Velm::VPointOnTriangle hit;
    // Five entries do not match the triangle count. The refused mask must have no effect, so the
    // pick that follows still hits.
    EXPECT_FALSE(context->setTriangleMask(QVector<bool>(5, false)));
    EXPECT_TRUE(context->pick(QPoint(50, 50), &hit));
    // Three indices make one triangle, so this is the full count. False hides a triangle from
    // picking, and with all of them hidden the centre pixel misses.
    EXPECT_TRUE(context->setTriangleMask(QVector<bool>(mesh.triangleVertexIndices.size() / 3, false)));
    EXPECT_FALSE(context->pick(QPoint(50, 50), &hit));
    // Makes every triangle pickable again, which the pick after the vertex update relies on.
    EXPECT_TRUE(context->setTriangleMask(QVector<bool>(mesh.triangleVertexIndices.size() / 3, true)));

    // The index list refers to more than three vertices, so a shorter array would leave indices
    // that point past its end.
    EXPECT_FALSE(context->setVertices(mesh.vertices.mid(0, 3)));
    EXPECT_EQ(context->vertices(), mesh.vertices);
    // The same count raised by 1 moves the picks onto the plane z = 1.
    QVector<QVector3D> raised = mesh.vertices;
    for (QVector3D& v : raised)
        v.setZ(1.0f);
    EXPECT_TRUE(context->setVertices(raised));
    ASSERT_TRUE(context->pick(QPoint(60, 40), &hit));
    // At height 1 the camera is 4 away instead of 5, so pixel 60 lands at x = 0.328 rather than
    // 0.410. A tracer still using the old vertices would fail here.
    EXPECT_LT((hit.position(raised, mesh.triangleVertexIndices) - onPlane(QPoint(60, 40), 1.0f)).length(), 1e-4f);
}

// A view builds its tracer at its first pick: the vertices and the mask given
// before that are the ones it picks on, and of several vertex updates between
// two picks the newest counts.
TEST_F(PickingNavigation, VerticesAndMaskGivenBeforeTheFirstPickAreTheOnesPicked)
{
    // Works on a copy, so the fixture's mesh stays flat and each call starts from the same
    // vertices.
    const auto lifted = [&](float z) {
        QVector<QVector3D> v = mesh.vertices;
        for (QVector3D& p : v)
            p.setZ(z);
        return v;
    };
    // A context of its own, not the fixture's, guarantees that no pick has happened before the
    // vertices are replaced.
    Velm::VContextNavigation2WithGeom fresh(viewport.get(), &camera, mesh.vertices, mesh.triangleVertexIndices,
                                            QMatrix4x4());
    ASSERT_TRUE(fresh.setVertices(lifted(1.0f)));
    Velm::VPointOnTriangle hit;
    ASSERT_TRUE(fresh.pick(QPoint(60, 40), &hit));
    EXPECT_LT((hit.position(lifted(1.0f), mesh.triangleVertexIndices) - onPlane(QPoint(60, 40), 1.0f)).length(),
              1e-4f);
    ASSERT_TRUE(fresh.setVertices(lifted(2.0f)));
    // No pick happens between these two updates, so the heights 2.0 must leave no trace. This
    // tracer exists already, which makes it a different path from the update before the first
    // pick.
    ASSERT_TRUE(fresh.setVertices(lifted(0.5f)));
    ASSERT_TRUE(fresh.pick(QPoint(33, 71), &hit));
    EXPECT_LT((hit.position(lifted(0.5f), mesh.triangleVertexIndices) - onPlane(QPoint(33, 71), 0.5f)).length(),
              1e-4f);

    Velm::VContextNavigation2WithGeom masked(viewport.get(), &camera, mesh.vertices, mesh.triangleVertexIndices,
                                             QMatrix4x4());
    // With everything masked before the first pick, a tracer built without the mask would wrongly
    // report a hit at the centre.
    ASSERT_TRUE(masked.setTriangleMask(QVector<bool>(mesh.triangleVertexIndices.size() / 3, false)));
    EXPECT_FALSE(masked.pick(QPoint(50, 50), &hit));
}

TEST_F(PickingNavigation, HoverReportsTheSurfacePointOrShowsTheRotateCursorOffTheMesh)
{
    QTest::mouseMove(viewport.get(), QPoint(60, 40));
    // Guards lastHover, which needs a recorded signal. More than one is allowed, as the number of
    // move events is not fixed.
    ASSERT_GE(hover->count(), 1);
    ASSERT_EQ(lastHover().size(), 1);
    EXPECT_LT((lastHover()[0] - onPlane(QPoint(60, 40))).length(), 1e-4f);
    QTest::mouseMove(viewport.get(), QPoint(3, 3));
    // The previous signal carried one point, so an empty list here shows that moving off the mesh
    // sends a signal of its own.
    EXPECT_TRUE(lastHover().isEmpty());
    // Copies of a pixmap share their cache key, so equal keys mean the very same image. This
    // relies on pluginCursor returning the same pixmap for repeated calls.
    EXPECT_EQ(viewport->cursor().pixmap().cacheKey(), pluginCursor(PluginCursorRotate).pixmap().cacheKey());
}

TEST_F(PickingNavigation, MirrorSymmetryAddsTheTwinToTheHover)
{
    QSignalSpy state(context.get(), &Velm::VContextNavigation2WithGeom::symmDetectState);
    // Detection is asked for before initSymmetry has run. It still has to answer with exactly one
    // state signal.
    context->detectSymmetry(1);
    ASSERT_EQ(state.count(), 1);
    EXPECT_EQ(state.last().at(0).toInt(), 3);
    context->initSymmetry(
        GeometryStack2::buildVertexPolygons(mesh.polygonVertexIndices, mesh.polygonStarts, mesh.vertices.size()),
        &mesh);
    Velm::VSymmetryPoints* first = context->symmetry();
    // A second initialisation, even with empty rows, must keep the object from the first; the
    // pointer comparison would notice a replacement.
    context->initSymmetry(Velm::VCompressedRows<int>(), &mesh);
    EXPECT_EQ(context->symmetry(), first);
    // Axis 0 mirrors x, so the twin of (x, y, z) is (-x, y, z).
    context->setSymmetryAxis(0);
    context->detectSymmetry(1);
    QTest::mouseMove(viewport.get(), QPoint(62, 44));
    ASSERT_EQ(lastHover().size(), 2);
    const QVector3D p = onPlane(QPoint(62, 44));
    // The picked point comes first and its twin second. Pixel (62, 44) gives about (0.492, 0.246,
    // 0), so the twin is near (-0.492, 0.246, 0).
    EXPECT_LT((lastHover()[1] - QVector3D(-p.x(), p.y(), p.z())).length(), 1e-4f);
}

TEST_F(PickingNavigation, LeftClickOnTheMeshOnlyMovesTheRotationCentre)
{
    // Kept to compare the whole view exactly afterwards: setting a new rotation centre must not
    // make the image jump.
    const QMatrix4x4 view = camera.viewMatrix();
    QTest::mouseClick(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    EXPECT_TRUE(context->hasRotationCenter());
    EXPECT_LT((context->rotationCenter() - onPlane(QPoint(60, 40))).length(), 1e-4f);
    EXPECT_EQ(camera.viewMatrix(), view);
    // The press hit the surface, so no camera movement began and there is none to finish.
    EXPECT_EQ(finished->count(), 0);
    EXPECT_FALSE(context->pressMissedSurface());
}

// Mode changes of left-button navigation off the mesh, with the keys sent
// while the button is held.
TEST_F(PickingNavigation, LeftButtonNavigationAndItsModifierChanges)
{
    using N = Velm::VContextNavigation2;
    const QPoint off(3, 3);
    struct Case
    {
        const char* name;
        Qt::KeyboardModifiers pressModifiers;
        int afterPress;
        // Key_unknown marks a case in which no key is sent; otherwise keyPressed chooses between a
        // press and a release of this key.
        Qt::Key key;
        bool keyPressed;
        int afterKey;
    } cases[] = {
        {"left orbits", Qt::NoModifier, N::ModeOrbit, Qt::Key_unknown, false, N::ModeOrbit},
        {"alt pans, then zooms on release of alt", Qt::AltModifier, N::ModePan, Qt::Key_Alt, false, N::ModeZoom},
        {"shift snaps, then rolls on release of shift", Qt::ShiftModifier, N::ModeOrbitSnap, Qt::Key_Shift, false,
         N::ModeRoll},
        {"shift pressed while orbiting snaps", Qt::NoModifier, N::ModeOrbit, Qt::Key_Shift, true, N::ModeOrbitSnap},
    };
    for (const Case& c : cases) {
        QTest::mousePress(viewport.get(), Qt::LeftButton, c.pressModifiers, off);
        EXPECT_EQ(context->mode(), c.afterPress) << c.name;
        // Puts the drag under way before the key event, so the mode changes in the middle of a
        // movement and not just after the press.
        QTest::mouseMove(viewport.get(), off + QPoint(4, 2));
        if (c.key != Qt::Key_unknown) {
            if (c.keyPressed)
                QTest::keyPress(viewport.get(), c.key);
            else
                QTest::keyRelease(viewport.get(), c.key);
        }
        EXPECT_EQ(context->mode(), c.afterKey) << c.name;
        if (c.keyPressed) {
            // Releasing the shift of a drag that started without modifiers: free orbit.
            QTest::keyRelease(viewport.get(), c.key);
            EXPECT_EQ(context->mode(), N::ModeOrbit) << c.name;
        }
        // The release carries no modifiers, because by now they have been let go in every case. It
        // must end whichever mode the key led to, or the next case would not start idle.
        QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, off + QPoint(4, 2));
        EXPECT_EQ(context->mode(), N::ModeIdle) << c.name;
    }
}

TEST_F(PickingNavigation, LeftDragOffTheMeshOrbitsAboutTheRotationCentre)
{
    // Deliberately away from the camera's pivot at the origin: an orbit about the pivot would move
    // this point in view space and fail the check below.
    context->setRotationCenter(QVector3D(0.5f, 0, 0));
    const QVector3D centreBefore = camera.viewMatrix().map(QVector3D(0.5f, 0, 0));
    // Pixel (3, 50) meets the plane at x = -1.93, off the mesh, so the press starts an orbit
    // instead of picking a new rotation centre.
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 50));
    QTest::mouseMove(viewport.get(), QPoint(13, 50));
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(13, 50));
    // Without this check, a drag that did nothing would also leave the centre in place and pass.
    EXPECT_FALSE(qFuzzyCompare(camera.rotation(), QQuaternion()));
    // The centre keeps its place in view space while the camera turns about it.
    EXPECT_LT((camera.viewMatrix().map(QVector3D(0.5f, 0, 0)) - centreBefore).length(), 1e-4f);
    EXPECT_EQ(finished->count(), 1);
}

} // namespace
