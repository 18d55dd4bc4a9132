// The 2D camera and its pan and zoom navigation, driven by QTest mouse events
// and wheel events on a shown viewport.
#define QTEST_QPA_MOUSE_HANDLING
#include "ViewportTestSupport.h"

#include "gl/VCamera2D.h"
#include "gl/VContextNavigation2DZBrush.h"
#include "gl/VViewport.h"

#include <QWheelEvent>

namespace {

// worldUnder, the cursor positions and the press points below use half of this size, (100, 50), as
// plain numbers, so a new size must be carried over to them.
const QSize kSize(200, 100);

// World point under the centre of a pixel: the view centre sits at the pixel
// corner (100, 50) and one world unit is `zoom` pixels, y upwards.
QPointF worldUnder(const Velm::VCamera2D& camera, QPoint pixel)
{
    // The 0.5 moves from the pixel's corner to its middle, and the minus turns window rows, which
    // grow downwards, into world y. With centre (10, 20) and zoom 1, pixel (150, 20) gives (10 +
    // 50.5, 20 + 29.5) = (60.5, 49.5).
    return camera.center()
           + QPointF((pixel.x() + 0.5 - 100.0) / camera.zoom(), -(pixel.y() + 0.5 - 50.0) / camera.zoom());
}

TEST(Camera2D, ProjectionKeepsWholePixelExtents)
{
    struct Case
    {
        QSize size;
        // An odd extent is split into whole pixels, with the extra one on the left or at the
        // bottom: width 5 runs from -3 to 2 and height 3 from -2 to 1. A symmetric split at 2.5
        // would put the world origin in the middle of a pixel.
        float left, right, bottom, top;
    } cases[] = {{QSize(4, 4), -2, 2, -2, 2}, {QSize(5, 3), -3, 2, -2, 1}};
    Velm::VCamera2D camera(QPointF(), 1.0f);
    for (const Case& c : cases) {
        const QMatrix4x4 m = camera.projectionMatrix(c.size.width(), c.size.height());
        // An orthographic matrix maps left and right to -1 and 1.
        EXPECT_NEAR(m.map(QVector3D(c.left, c.bottom, 0)).x(), -1, 1e-6);
        EXPECT_NEAR(m.map(QVector3D(c.right, c.top, 0)).x(), 1, 1e-6);
        EXPECT_NEAR(m.map(QVector3D(c.left, c.bottom, 0)).y(), -1, 1e-6);
        EXPECT_NEAR(m.map(QVector3D(c.right, c.top, 0)).y(), 1, 1e-6);
    }
    EXPECT_EQ(camera.nearPlane(), 0.0f);
    EXPECT_EQ(camera.farPlane(), 1.0f);
    // One world unit is `zoom` pixels about the centre.
    Velm::VCamera2D zoomed(QPointF(3, 4), 2.5f);
    // The view matrix subtracts the centre before it scales: (4 - 3) * 2.5 = 2.5 and (4 - 4) * 2.5
    // = 0.
    EXPECT_EQ(zoomed.viewMatrix().map(QVector3D(4, 4, 0)), QVector3D(2.5f, 0, 0));
}

class Navigation2D : public ViewportTest::ContextFixture<Velm::VContextNavigation2DZBrush, Velm::VCamera2D>
{
protected:
    Navigation2D() : ContextFixture(Velm::VCamera2D(QPointF(10, 20), 1.0f), kSize) {}
    // Sends the event synchronously, so the camera can be checked as soon as this returns.
    void wheel(QPoint pixel, int delta, Qt::MouseButtons buttons = Qt::NoButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The pixel delta stays null and only the angle delta is filled in, where 120 is one notch
        // of a common wheel.
        QWheelEvent event(QPointF(pixel), QPointF(viewport->mapToGlobal(pixel)), QPoint(), QPoint(0, delta), buttons,
                          modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport.get(), &event);
    }
};

TEST_F(Navigation2D, WheelNotchesScaleTheZoomAboutTheCursorDownToTheMinimum)
{
    struct Case
    {
        float zoom;
        int delta;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        // Each notch adds or takes 12 percent of the zoom at the start: 240 at zoom 2 gives 2 *
        // 1.24 = 2.48. From 0.011 a notch down would give 0.00968, which is raised to the minimum
        // 0.01. A held button or a modifier leaves the zoom as it was.
        float expected;
    } cases[] = {
        {1.0f, 120, Qt::NoButton, Qt::NoModifier, 1.12f},  {1.0f, -120, Qt::NoButton, Qt::NoModifier, 0.88f},
        {2.0f, 240, Qt::NoButton, Qt::NoModifier, 2.48f},  {0.011f, -120, Qt::NoButton, Qt::NoModifier, 0.01f},
        {1.0f, 120, Qt::LeftButton, Qt::NoModifier, 1.0f}, {1.0f, 120, Qt::NoButton, Qt::ControlModifier, 1.0f},
    };
    const QPoint cursor(150, 20);
    for (const Case& c : cases) {
        // The cases share the fixture's camera, so both values are set again before each one.
        camera.setZoom(c.zoom);
        camera.setCenter(QPointF(10, 20));
        const QPointF before = worldUnder(camera, cursor);
        wheel(cursor, c.delta, c.buttons, c.modifiers);
        EXPECT_FLOAT_EQ(camera.zoom(), c.expected) << c.zoom << " " << c.delta;
        // The corner of the cursor pixel stays on the same world point.
        const QPointF cornerBefore = before - QPointF(0.5 / c.zoom, -0.5 / c.zoom);
        // From zoom 1 to 1.12 the corner (150, 20) stays on world point (60, 50), so the centre
        // has to move to about (15.36, 23.21). In the case that hits the minimum, the centre must
        // follow the zoom really applied, not the unclamped one.
        const QPointF cornerAfter = worldUnder(camera, cursor) - QPointF(0.5 / camera.zoom(), -0.5 / camera.zoom());
        EXPECT_NEAR(cornerAfter.x(), cornerBefore.x(), 1e-3);
        EXPECT_NEAR(cornerAfter.y(), cornerBefore.y(), 1e-3);
    }
}

TEST_F(Navigation2D, ZoomAboutTheViewCentreLeavesTheCentre)
{
    // This cursor lies exactly on the view centre, so its offset is zero and the centre can be
    // compared without a tolerance.
    wheel(QPoint(100, 50), 120);
    EXPECT_EQ(camera.center(), QPointF(10, 20));
    context->zoomBy(QPoint(100, 50), -500);
    EXPECT_EQ(camera.center(), QPointF(10, 20));
}

TEST_F(Navigation2D, DragsPanOrZoomByTheirBindings)
{
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        // Panning by (20, 10) pixels at zoom 2 is 10 by 5 world units. The centre moves against
        // the image, from x = 10 to 0 and, as y points up, from y = 0 to 5.
        QPointF center;
        float zoom;
    } cases[] = {
        // The image follows the cursor: 20 right and 10 down at zoom 2.
        {Qt::LeftButton, Qt::NoModifier, QPointF(0, 5), 2.0f},
        {Qt::RightButton, Qt::NoModifier, QPointF(0, 5), 2.0f},
        {Qt::RightButton, Qt::AltModifier, QPointF(0, 5), 2.0f},
        {Qt::LeftButton, Qt::AltModifier, QPointF(10, 0), 2.0f},
        // Right 0.2 NDC and down 0.2 NDC: the zoom grows by 40 percent about the press.
        {Qt::RightButton, Qt::ControlModifier, QPointF(10, 0), 2.8f},
    };
    for (const Case& c : cases) {
        camera.setCenter(QPointF(10, 0));
        camera.setZoom(2.0f);
        // The press is on the view centre, so zooming about it must leave the centre at (10, 0).
        // The move of 20 of 200 and 10 of 100 pixels is 0.2 NDC each way, and 2 * (1 + 0.2 + 0.2)
        // = 2.8.
        const QPoint press(100, 50);
        QTest::mousePress(viewport.get(), c.button, c.modifiers, press);
        QTest::mouseMove(viewport.get(), press + QPoint(20, 10));
        QTest::mouseRelease(viewport.get(), c.button, c.modifiers, press + QPoint(20, 10));
        EXPECT_NEAR(camera.center().x(), c.center.x(), 1e-5) << c.button << " " << c.modifiers;
        EXPECT_NEAR(camera.center().y(), c.center.y(), 1e-5) << c.button << " " << c.modifiers;
        EXPECT_NEAR(camera.zoom(), c.zoom, 1e-4) << c.button << " " << c.modifiers;
        // A mode left over here would leak into the next case's press.
        EXPECT_EQ(context->mode(), Velm::VContextNavigation2DZBrush::ModeIdle);
    }
}

TEST_F(Navigation2D, LeavingTheWidgetKeepsTheDragAndAnyReleaseEndsIt)
{
    QTest::mousePress(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport.get(), &leave);
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2DZBrush::ModePan);
    // The release lies outside the 200 x 100 widget and must still end the pan.
    QTest::mouseRelease(viewport.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
    EXPECT_EQ(context->mode(), Velm::VContextNavigation2DZBrush::ModeIdle);
}

} // namespace
