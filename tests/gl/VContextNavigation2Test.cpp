// Mouse and key navigation of the orbit camera, driven by QTest events on a
// shown viewport.
#define QTEST_QPA_MOUSE_HANDLING
#include "ViewportTestSupport.h"

#include "gl/VContextNavigation2.h"
#include "gl/VViewport.h"

#include <QSignalSpy>

namespace {

const QSize kSize(200, 200);
const QPoint kCentre(100, 100);

float angleDegrees(const QQuaternion& q)
{
    QVector3D axis;
    float angle = 0;
    q.normalized().getAxisAndAngle(&axis, &angle);
    return angle;
}

class Navigation : public ViewportTest::ContextFixture<Velm::VContextNavigation2, Velm::VCamera3D>
{
protected:
    Navigation() : ContextFixture(Velm::VCamera3D(45, QVector3D(0, 0, 10), QVector3D(), 1, 0.01f, 100.0f), kSize) {}
    void SetUp() override
    {
        ContextFixture::SetUp();
        if (IsSkipped())
            return;
        moved = std::make_unique<QSignalSpy>(context.get(), &Velm::VContextNavigation2::cameraMoved);
        finished = std::make_unique<QSignalSpy>(context.get(), &Velm::VContextNavigation2::cameraFinishedMovement);
    }
    void drag(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, QPoint to)
    {
        QTest::mousePress(viewport.get(), button, modifiers, from);
        QTest::mouseMove(viewport.get(), to);
        QTest::mouseRelease(viewport.get(), button, modifiers, to);
    }

    std::unique_ptr<QSignalSpy> moved, finished;
};

TEST_F(Navigation, PressBindingsChooseTheMovementAndReleaseEndsIt)
{
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int mode;
    } cases[] = {
        {Qt::RightButton, Qt::NoModifier, Velm::VContextNavigation2::ModeOrbit},
        {Qt::RightButton, Qt::AltModifier, Velm::VContextNavigation2::ModePan},
        {Qt::RightButton, Qt::ControlModifier, Velm::VContextNavigation2::ModeZoom},
        {Qt::LeftButton, Qt::NoModifier, Velm::VContextNavigation2::ModeIdle},
        {Qt::RightButton, Qt::ShiftModifier, Velm::VContextNavigation2::ModeIdle},
    };
    for (const Case& c : cases) {
        finished->clear();
        QTest::mousePress(viewport.get(), c.button, c.modifiers, kCentre);
        EXPECT_EQ(context->mode(), c.mode) << "button " << c.button << " modifiers " << c.modifiers;
        QTest::mouseRelease(viewport.get(), c.button, c.modifiers, kCentre);
        EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModeIdle);
        EXPECT_EQ(finished->count(), c.mode == Velm::VContextNavigation2::ModeIdle ? 0 : 1);
    }
}

TEST_F(Navigation, SecondButtonWhileTheFirstIsDownMatchesNoBinding)
{
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, kCentre);
    QTest::mousePress(viewport.get(), Qt::RightButton, Qt::NoModifier, kCentre);
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModeIdle);
    QTest::mouseRelease(viewport.get(), Qt::RightButton, Qt::NoModifier, kCentre);
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, kCentre);
}

// Control+right drag: the distance is multiplied by 1 + (dy - dx) in NDC
// units, one step at a time; a step never scales by less than 0.1 and the
// distance never falls below the near distance, so the camera never passes
// through the pivot.
TEST_F(Navigation, ZoomDragScalesTheDistanceAndKeepsItPositive)
{
    struct Case
    {
        QPoint to;
        float distance;
    } cases[] = {
        {QPoint(100, 50), 15.0f}, // up by 0.5 NDC
        {QPoint(150, 100), 5.0f}, // right by 0.5 NDC
        {QPoint(100, 160), 4.0f}, // down by 0.6 NDC
        {QPoint(100, 200), 1.0f}, // down by 1.0 NDC: factor 0 clamped to 0.1
        {QPoint(160, 220), 1.0f}, // down 1.2 and right 0.6: clamped as well
    };
    for (const Case& c : cases) {
        camera.setTranslation(QVector3D(0.5f, 0.25f, 10));
        moved->clear();
        drag(Qt::RightButton, Qt::ControlModifier, kCentre, c.to);
        EXPECT_NEAR(camera.translation().z(), c.distance, 1e-4) << c.to.x() << ", " << c.to.y();
        EXPECT_EQ(camera.translation().toVector2D(), QVector2D(0.5f, 0.25f));
        EXPECT_GE(moved->count(), 1);
    }
    // Many steps towards the pivot stop at the near distance.
    camera.setTranslation(QVector3D(0, 0, 10));
    for (int i = 0; i < 6; ++i)
        drag(Qt::RightButton, Qt::ControlModifier, QPoint(100, 0), QPoint(100, 199));
    EXPECT_FLOAT_EQ(camera.translation().z(), camera.nearPlane());
}

TEST_F(Navigation, PanDragMovesThePivotWithTheCursor)
{
    const QVector3D oldPivot = camera.pivot();
    drag(Qt::RightButton, Qt::AltModifier, kCentre, QPoint(130, 80));
    // The old pivot, at the view's centre (pixel corner 100, 100), moved with
    // the cursor by (30, -20) pixels.
    const QVector3D ndc = (camera.projectionMatrix(200, 200) * camera.viewMatrix()).map(oldPivot);
    EXPECT_NEAR((ndc.x() + 1) * 100, 130.0, 0.01);
    EXPECT_NEAR((1 - ndc.y()) * 100, 80.0, 0.01);
    EXPECT_EQ(camera.translation(), QVector3D(0, 0, 10));
}

// The arcball turns by 300 degrees per NDC unit of cursor travel from the
// press, about the axis perpendicular to the drag.
TEST_F(Navigation, OrbitDragTurnsAboutTheAxisAcrossTheDrag)
{
    struct Case
    {
        QPoint to;
        QVector3D axis;
    } cases[] = {{QPoint(110, 100), QVector3D(0, 1, 0)}, {QPoint(100, 110), QVector3D(1, 0, 0)}};
    for (const Case& c : cases) {
        camera.setRotation(QQuaternion());
        context->setCameraState(camera.translation(), QVector3D(), QQuaternion());
        drag(Qt::RightButton, Qt::NoModifier, kCentre, c.to);
        QVector3D axis;
        float angle = 0;
        camera.rotation().getAxisAndAngle(&axis, &angle);
        EXPECT_NEAR(angle, 30.0f, 0.01f);
        EXPECT_NEAR(std::abs(QVector3D::dotProduct(axis, c.axis)), 1.0f, 1e-4);
        EXPECT_EQ(camera.pivot(), QVector3D());
    }
}

TEST_F(Navigation, LeavingTheWidgetEndsAnOrbitLikeARelease)
{
    QTest::mousePress(viewport.get(), Qt::RightButton, Qt::NoModifier, kCentre);
    QTest::mouseMove(viewport.get(), QPoint(120, 100));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport.get(), &leave);
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2::ModeIdle);
    EXPECT_EQ(finished->count(), 1);
    EXPECT_EQ(context->workingRotation(), camera.rotation());
    QTest::mouseRelease(viewport.get(), Qt::RightButton, Qt::NoModifier, QPoint(120, 100));
    EXPECT_EQ(finished->count(), 1);
}

TEST_F(Navigation, SnapKeyWhileIdleAndFitKeyAlways)
{
    QSignalSpy fit(context.get(), &Velm::VContextNavigation2::fitToViewPressed);
    context->setCameraState(camera.translation(), camera.pivot(), QQuaternion::fromAxisAndAngle(0, 1, 0, 10));
    QTest::keyClick(viewport.get(), Qt::Key_S);
    EXPECT_TRUE(qFuzzyCompare(camera.rotation(), QQuaternion()));
    // During a drag S changes nothing, F still asks for a fit.
    context->setCameraState(camera.translation(), camera.pivot(), QQuaternion::fromAxisAndAngle(0, 1, 0, 10));
    QTest::mousePress(viewport.get(), Qt::RightButton, Qt::NoModifier, kCentre);
    QTest::keyClick(viewport.get(), Qt::Key_S);
    EXPECT_NEAR(angleDegrees(camera.rotation()), 10.0f, 1e-3);
    QTest::keyClick(viewport.get(), Qt::Key_F);
    EXPECT_EQ(fit.count(), 1);
    QTest::mouseRelease(viewport.get(), Qt::RightButton, Qt::NoModifier, kCentre);
}

// A view set from outside (synchronised views) moves silently, and the next
// snap starts from the new rotation instead of jumping back to the old one.
TEST_F(Navigation, CameraSetFromOutsideIsTheStartOfTheNextSnapAndDrag)
{
    const QQuaternion quarter = QQuaternion::fromAxisAndAngle(0, 1, 0, 90);
    context->setCameraState(QVector3D(0, 0, 7), QVector3D(1, 2, 3), quarter);
    EXPECT_EQ(moved->count(), 0);
    EXPECT_EQ(camera.translation(), QVector3D(0, 0, 7));
    EXPECT_EQ(camera.pivot(), QVector3D(1, 2, 3));
    QTest::keyClick(viewport.get(), Qt::Key_S);
    EXPECT_TRUE(qFuzzyCompare(camera.rotation(), quarter));
    context->setCameraState(QVector3D(0, 0, 7), QVector3D(1, 2, 3), quarter.conjugated());
    drag(Qt::RightButton, Qt::NoModifier, kCentre, QPoint(101, 100));
    EXPECT_NEAR(angleDegrees(camera.rotation() * quarter), 3.0f, 0.01f);
}

TEST(SnapRotation, ComponentsSnapToZeroHalfRootTwoOrOne)
{
    struct Case
    {
        QQuaternion in, out;
    } cases[] = {
        {QQuaternion::fromAxisAndAngle(0, 1, 0, 10), QQuaternion()},
        {QQuaternion::fromAxisAndAngle(0, 1, 0, 80), QQuaternion::fromAxisAndAngle(0, 1, 0, 90)},
        {QQuaternion::fromAxisAndAngle(1, 0, 0, 170), QQuaternion(0, 1, 0, 0)},
        {QQuaternion::fromAxisAndAngle(0, 0, 1, -100), QQuaternion::fromAxisAndAngle(0, 0, 1, -90)},
    };
    for (const Case& c : cases) {
        const QQuaternion snapped = Velm::VContextNavigation2::snapRotation(c.in);
        EXPECT_TRUE(qFuzzyCompare(snapped, c.out))
            << snapped.scalar() << " " << snapped.x() << " " << snapped.y() << " " << snapped.z();
    }
}

} // namespace
