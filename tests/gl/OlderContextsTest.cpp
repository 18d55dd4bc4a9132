// The older navigation context (Alt bindings, wheel, right-angle snapping)
// and the older point-picking context on it, driven by QTest events on a
// shown viewport. Expected picks come from intersecting the camera ray with
// the plane by hand.
#define QTEST_QPA_MOUSE_HANDLING
#include "ViewportTestSupport.h"

#include "gl/EulerAngles.h"
#include "gl/VContextNavigation.h"
#include "gl/VContextSelectPointOnTriangle2.h"
#include "gl/VKeyEvent.h"
#include "gl/VViewport.h"
#include "spatial/VRayTracerEmbree.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// Checks how two contexts turn input into camera moves, picks and signals. Each fixture builds a
// camera, a viewport of this size and a context on it; a test sends events, then reads the mode,
// the camera and the signal counts. Camera and context keep their state within a test, so later
// steps start from what earlier ones left. The Euler angle test and the marker search need no
// viewport and call the functions directly. The odd size puts a pixel centre on the view axis: (50
// + 0.5) * 2 / 101 - 1 = 0.
const QSize kSize(101, 101);
const QPoint kCentre(50, 50);
const double kTan = std::tan(22.5 * M_PI / 180.0);

// Where the ray through a pixel meets z = 0 for the camera at (0, 0, 5).
QVector3D onPlane(QPoint pixel)
{
    // The half pixel aims at the pixel's centre, and y flips because rows count downwards. For
    // (60, 40) both x and y become 0.198, which gives the point (0.41, 0.41, 0).
    const double x = (pixel.x() + 0.5) * 2.0 / kSize.width() - 1.0;
    const double y = 1.0 - (pixel.y() + 0.5) * 2.0 / kSize.height();
    return QVector3D(float(5.0 * x * kTan), float(5.0 * y * kTan), 0.0f);
}

bool sameRotation(const QQuaternion& a, const QQuaternion& b)
{
    // A quaternion and its negative stand for the same rotation, hence the inner fabs. The dot
    // product is the cosine of half the angle between the two, so 1e-5 lets them differ by about
    // half a degree.
    return std::fabs(std::fabs(QQuaternion::dotProduct(a.normalized(), b.normalized())) - 1.0f) < 1e-5f;
}

// The camera starts 10 units from a pivot at the origin, so a distance after a zoom reads directly
// as a factor of 10.
class OlderNavigation : public ViewportTest::ContextFixture<Velm::VContextNavigation, Velm::VCamera3D>
{
protected:
    OlderNavigation() : ContextFixture(Velm::VCamera3D(45, QVector3D(0, 0, 10), QVector3D(), 1, 0.01f, 100.0f), kSize)
    {}
    void SetUp() override
    {
        ContextFixture::SetUp();
        if (IsSkipped())
            return;
        // The spies can only be made once the base SetUp has built the context. They count from
        // the start of the test, so a test that needs a fresh count has to clear them.
        moved = std::make_unique<QSignalSpy>(context.get(), &Velm::VContextNavigation2::cameraMoved);
        finished = std::make_unique<QSignalSpy>(context.get(), &Velm::VContextNavigation2::cameraFinishedMovement);
    }
    std::unique_ptr<QSignalSpy> moved, finished;
};

TEST_F(OlderNavigation, AltBindingsChooseTheMovement)
{
    using N = Velm::VContextNavigation2;
    // The style is part of a case because it decides some bindings: Control+Alt+left rolls in
    // style 0 and does nothing in style 1. ModeIdle in a row means that the press must start no
    // movement.
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int style;
        int mode;
    } cases[] = {
        {Qt::MiddleButton, Qt::AltModifier, 1, N::ModePan},
        {Qt::MiddleButton, Qt::NoModifier, 1, N::ModeIdle},
        {Qt::RightButton, Qt::AltModifier, 1, N::ModeZoom},
        {Qt::LeftButton, Qt::AltModifier, 1, N::ModeOrbit},
        {Qt::LeftButton, Qt::AltModifier, 0, N::ModeOrbit},
        {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, 1, N::ModeIdle},
        {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, 0, N::ModeRoll},
        {Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, 1, N::ModeIdle},
    };
    EXPECT_EQ(context->rotationStyle(), 1);
    for (const Case& c : cases) {
        context->setRotationStyle(c.style);
        finished->clear();
        QTest::mousePress(viewport.get(), c.button, c.modifiers, kCentre);
        EXPECT_EQ(context->mode(), c.mode) << c.button << " " << c.modifiers << " style " << c.style;
        QTest::mouseRelease(viewport.get(), c.button, c.modifiers, kCentre);
        EXPECT_EQ(context->mode(), N::ModeIdle);
        // A started movement is reported as finished on release even though the mouse never moved;
        // a press that started none reports nothing.
        EXPECT_EQ(finished->count(), c.mode == N::ModeIdle ? 0 : 1);
    }
}

TEST_F(OlderNavigation, DragsMoveTheCameraAndLeavingDoesNotEndThem)
{
    // Alt+middle pans: the pivot moves against the cursor.
    QTest::mousePress(viewport.get(), Qt::MiddleButton, Qt::AltModifier, kCentre);
    QTest::mouseMove(viewport.get(), kCentre + QPoint(10, 0));
    EXPECT_LT(camera.pivot().x(), 0.0f);
    QEvent leave(QEvent::Leave);
    // Sent by hand in the middle of the drag, with the button still down; the mode must hold until
    // the release.
    QCoreApplication::sendEvent(viewport.get(), &leave);
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModePan);
    QTest::mouseRelease(viewport.get(), Qt::MiddleButton, Qt::AltModifier, kCentre + QPoint(10, 0));
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModeIdle);

    // Alt+left orbits: the rotation changes; the distance stays.
    const QQuaternion before = camera.rotation();
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::AltModifier, kCentre);
    QTest::mouseMove(viewport.get(), kCentre + QPoint(12, 5));
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::AltModifier, kCentre + QPoint(12, 5));
    EXPECT_FALSE(sameRotation(camera.rotation(), before));
    // Still the starting 10 after both a pan and an orbit, so the zoom below begins from that
    // distance.
    EXPECT_FLOAT_EQ(camera.translation().z(), 10.0f);

    // Alt+right zooms by (dy - dx) in NDC; a drag down and right of almost
    // -4 would turn the camera through the pivot and is held at a tenth.
    QTest::mousePress(viewport.get(), Qt::RightButton, Qt::AltModifier, QPoint(0, 0));
    // From corner to corner dx is 100 * 2 / 101 = 1.98 and dy is -1.98, so dy - dx is -3.96. Held
    // at a tenth, the distance goes from 10 to 1.
    QTest::mouseMove(viewport.get(), QPoint(100, 100));
    QTest::mouseRelease(viewport.get(), Qt::RightButton, Qt::AltModifier, QPoint(100, 100));
    EXPECT_FLOAT_EQ(camera.translation().z(), 1.0f);
}

TEST_F(OlderNavigation, WheelNotchMovesTwelvePercent)
{
    const QPointF at(kCentre);
    // An angle delta of 120 is one notch of a common wheel. The negative one moves the camera
    // away: 10 * 1.12 = 11.2.
    QWheelEvent away(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport.get(), &away);
    EXPECT_FLOAT_EQ(camera.translation().z(), 11.2f);
    // A notch is a complete movement: it reports both the move and its end, as there is no release
    // to wait for.
    EXPECT_EQ(moved->count(), 1);
    EXPECT_EQ(finished->count(), 1);
    QWheelEvent closer(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport.get(), &closer);
    // The step scales the current distance, so a notch back does not undo a notch away: 11.2 *
    // 0.88 = 9.856, not 10.
    EXPECT_NEAR(camera.translation().z(), 11.2f * 0.88f, 1e-5f);
}

TEST_F(OlderNavigation, SnapKeyRoundsEulerAnglesToRightAngles)
{
    // Each Euler angle goes to the nearest multiple of 90: 100 / 90 = 1.11 gives 90, 44 / 90 =
    // 0.49 gives 0 and -130 / 90 = -1.44 gives -90. The last row snaps two angles at once, 170
    // about z to 180 and 20 about x to 0.
    struct Case
    {
        QQuaternion rotation;
        QQuaternion snapped;
    } cases[] = {
        {QQuaternion::fromAxisAndAngle(0, 1, 0, 100), QQuaternion::fromAxisAndAngle(0, 1, 0, 90)},
        {QQuaternion::fromAxisAndAngle(0, 1, 0, 44), QQuaternion()},
        {QQuaternion::fromAxisAndAngle(1, 0, 0, -130), QQuaternion::fromAxisAndAngle(1, 0, 0, -90)},
        {QQuaternion::fromAxisAndAngle(0, 0, 1, 170) * QQuaternion::fromAxisAndAngle(1, 0, 0, 20),
         QQuaternion::fromAxisAndAngle(0, 0, 1, 180)},
    };
    for (const Case& c : cases) {
        context->setCameraRotation(c.rotation);
        QTest::keyClick(viewport.get(), Qt::Key_S);
        EXPECT_TRUE(sameRotation(camera.rotation(), c.snapped))
            << camera.rotation().scalar() << " " << camera.rotation().x() << " " << camera.rotation().y() << " "
            << camera.rotation().z();
    }
    // The same through the forwarded key event; F asks for a fit.
    QSignalSpy fit(context.get(), &Velm::VContextNavigation2::fitToViewPressed);
    context->setCameraRotation(QQuaternion::fromAxisAndAngle(0, 1, 0, 100));
    Velm::VKeyEvent snap(Qt::Key_S, 0);
    // Ignored first, so that an accepted event afterwards can only be the work of onKeyPressOver.
    snap.ignore();
    context->onKeyPressOver(&snap);
    EXPECT_TRUE(snap.isAccepted());
    EXPECT_TRUE(sameRotation(camera.rotation(), QQuaternion::fromAxisAndAngle(0, 1, 0, 90)));
    Velm::VKeyEvent other(Qt::Key_A, 0);
    other.ignore();
    context->onKeyPressOver(&other);
    // A key without a binding stays ignored, which lets the sender tell that it was not used.
    EXPECT_FALSE(other.isAccepted());
    QTest::keyClick(viewport.get(), Qt::Key_F);
    EXPECT_EQ(fit.count(), 1);
}

TEST(EulerAnglesTest, DecompositionRebuildsTheRotation)
{
    // The last two rows have y at 90 and -90, where the x and z turns fall together and many angle
    // triples describe one rotation. The angles may come back different there, so the check
    // compares rotations.
    const QVector3D angles[] = {{10, 20, 30}, {-45, 80, 5}, {170, -30, -120}, {0, 90, 0}, {30, -90, 0}};
    for (const QVector3D& degrees : angles) {
        const QQuaternion q = Velm::eulerDegreesToQuaternion(degrees);
        const QVector3D back = Velm::eulerRadiansToDegrees(Velm::quaternionToEuler(q));
        EXPECT_TRUE(sameRotation(Velm::eulerDegreesToQuaternion(back), q)) << degrees.x() << degrees.y() << degrees.z();
        // The matrix form composes the same way: Rz * Ry * Rx.
        const QVector3D p(0.3f, -1.2f, 2.0f);
        EXPECT_LT((Velm::eulerDegreesToMatrix(degrees).map(p) - q.rotatedVector(p)).length(), 1e-5f);
        EXPECT_LT((Velm::quaternionToRotationMatrix(q).map(p) - q.rotatedVector(p)).length(), 1e-5f);
    }
}

class OlderPicking : public GLTest::Fixture
{
protected:
    void SetUp() override
    {
        GLTest::Fixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to leave as
        // well before it builds a viewport.
        if (IsSkipped())
            return;
        viewport = std::make_unique<Velm::VViewport>(&camera);
        ViewportTest::show(*viewport, kSize);
        context = std::make_unique<Velm::VContextSelectPointOnTriangle2>(
            mesh.vertices, mesh.triangleVertexIndices, &tracer, QMatrix4x4(), viewport.get(), &camera);
    }
    void TearDown() override
    {
        // The context was given the viewport's pointer, so it goes first, and both go before the
        // base fixture is torn down. After a skip both are null and the resets do nothing.
        context.reset();
        viewport.reset();
        GLTest::Fixture::TearDown();
    }
    QVector3D pointPosition(int i) const { return context->pointPositions().at(i); }

    Velm::VCamera3D camera{45, QVector3D(0, 0, 5), QVector3D(), 1, 0.01f, 100.0f};
    std::unique_ptr<Velm::VViewport> viewport;
    std::unique_ptr<Velm::VContextSelectPointOnTriangle2> context;

    // A 4 x 4 grid over [-1, 1]^2 at z = 0; the view shows about [-2.07, 2.07].
    GeometryStack2::GeomStackTriangulated mesh = GLTest::gridMesh(4, 1.0f, [](float, float) { return 0.0f; });
    // Members are initialised in the order of their declaration and the tracer is built from the
    // mesh, so it has to stay below it.
    Velm::VRayTracerEmbree tracer{mesh.vertices, mesh.triangleVertexIndices, false};
};

TEST_F(OlderPicking, ClickAddsControlClickRemovesAndOtherPressesNavigate)
{
    QSignalSpy changed(context.get(), &Velm::VContextSelectPointOnTriangle2::pointsChanged);
    QTest::mouseClick(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    ASSERT_EQ(context->pointCount(), 1);
    EXPECT_LT((pointPosition(0) - onPlane(QPoint(60, 40))).length(), 1e-4f);
    QTest::mouseClick(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // off the mesh
    // (3, 3) looks at about (-1.93, 1.93), outside the mesh: a miss adds no point and emits no
    // signal.
    EXPECT_EQ(context->pointCount(), 1);
    EXPECT_EQ(changed.count(), 1);

    // Control+click away from the marker goes to navigation, which needs Alt.
    QTest::mouseClick(viewport.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 70));
    EXPECT_EQ(context->pointCount(), 1);
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModeIdle);
    // Alt+left on the marker orbits instead of dragging.
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::AltModifier, QPoint(61, 41));
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModeOrbit);
    EXPECT_FALSE(context->isDragging());
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::AltModifier, QPoint(61, 41));
    // The removal below aims by screen position, so the camera returns to the view in which the
    // marker was placed.
    camera.setRotation(QQuaternion());

    // About 2.8 pixels from the marker at (60, 40): near enough to hit it without being exact.
    QTest::mouseClick(viewport.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(62, 42));
    EXPECT_EQ(context->pointCount(), 0);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(OlderPicking, DragsReportMovesAndEndOnlyOnTheMesh)
{
    context->setPoints({});
    QTest::mouseClick(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_EQ(context->pointCount(), 1);
    const QVector<Velm::VPointOnTriangle> before = context->points();
    QSignalSpy started(context.get(), &Velm::VContextSelectPointOnTriangle2::pointMoveStarted);
    QSignalSpy moved(context.get(), &Velm::VContextSelectPointOnTriangle2::pointMoved);
    QSignalSpy done(context.get(), &Velm::VContextSelectPointOnTriangle2::pointMoveFinished);
    QSignalSpy canceled(context.get(), &Velm::VContextSelectPointOnTriangle2::pointMoveCanceled);

    // Press and release without moving: canceled.
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(51, 49));
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(51, 49));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(canceled.count(), 1);

    // A drag onto the mesh: finished with the surface point under the cursor.
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(viewport.get(), QPoint(70, 60));
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    ASSERT_EQ(done.count(), 1);
    const auto target = done.last().at(1).value<Velm::VPointOnTriangle>();
    EXPECT_LT((target.position(mesh.vertices, mesh.triangleVertexIndices) - onPlane(QPoint(70, 60))).length(), 1e-4f);
    // The context only reports the move and its own point stays at (50, 50). That is why the next
    // drag can grab the marker at the same pixel again.
    EXPECT_EQ(context->points(), before) << "the owner applies a drag";

    // A drag that ends off the mesh is canceled, though it crossed the mesh.
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(viewport.get(), QPoint(55, 55));
    QTest::mouseMove(viewport.get(), QPoint(2, 2));
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(canceled.count(), 2);
    EXPECT_EQ(done.count(), 1);
    // Moves off the mesh are still reported, with triangle index -1, so a receiver must check the
    // index before it looks up a position.
    EXPECT_EQ(moved.last().at(1).value<Velm::VPointOnTriangle>().triangleIndex, -1);
}

TEST(OlderPickingTest, MarkerUnderCursorIsTheNearestInDepthWithinTheRadius)
{
    const QPoint cursor(20, 20);
    // x and y are pixels, z is the depth. The limit of 16 fits a squared distance: 3 pixels give
    // 9, inside, and 5 give 25, outside.
    const QVector<QVector3D> markers{{23, 20, 0.5f}, {20, 23, 0.2f}, {25, 20, 0.1f}, {20, 17, 0.2f}};
    // 3 pixels away at depths 0.5, 0.2, 0.2 (the later wins the tie); 5 away is out.
    EXPECT_EQ(Velm::VContextSelectPointOnTriangle2::pointUnderCursor(cursor, markers, 16.0f), 3);
    // Alone, marker 0 is hit, so above it lost by depth and not by distance. Marker 2 has the
    // smallest depth of all and is still refused alone.
    EXPECT_EQ(Velm::VContextSelectPointOnTriangle2::pointUnderCursor(cursor, markers.mid(0, 1), 16.0f), 0);
    EXPECT_EQ(Velm::VContextSelectPointOnTriangle2::pointUnderCursor(cursor, markers.mid(2, 1), 16.0f), -1);
    // Markers at the eye plane or behind the camera project far off screen
    // or to no number at all: never under the cursor.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Comparisons with NaN are false, so a search that skips markers by "distance > limit" would
    // keep the NaN one, and converting 1e10 or infinity to int is undefined. Such markers have to
    // be refused while the values are still floating point.
    const QVector<QVector3D> offScreen{{1e10f, 20, 0.1f}, {20, -1e10f, 0.1f}, {nan, 20, 0.1f}, {20, -inf, 0.1f}};
    for (const QVector3D& marker : offScreen)
        EXPECT_EQ(Velm::VContextSelectPointOnTriangle2::pointUnderCursor(cursor, {marker}, 16.0f), -1) << marker.x();
}

} // namespace
