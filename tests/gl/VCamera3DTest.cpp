// The orbit camera's projection and framing rules against values worked out
// by hand from the field of view, and its rays against projected points.
#include "gl/VCamera3D.h"
#include "bounds/VBoundingBox.h"

#include <QVector2D>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Frustum extents at the near plane read back from a perspective matrix:
// m00 = 2n / (r - l), m11 = 2n / (t - b) for a symmetric frustum.
void extents(const QMatrix4x4& m, float nearPlane, double* right, double* top)
{
    *right = nearPlane / m(0, 0);
    *top = nearPlane / m(1, 1);
}

TEST(Camera3D, FieldOfViewSpansTheSmallerViewportSide)
{
    const double t = 0.01 * std::tan(qDegreesToRadians(22.5));
    struct Case
    {
        int width, height;
        double right, top;
    } cases[] = {
        {200, 100, 2 * t, t}, // landscape: the angle is vertical
        {100, 200, t, 2 * t}, // portrait: the angle is horizontal
        {100, 100, t, t},
        {300, 0, 300 * t, t}, // no height: the aspect is the width itself
    };
    Velm::VCamera3D camera(45, QVector3D(0, 0, 5), QVector3D(), 1, 0.01f, 100.0f);
    for (const Case& c : cases) {
        double right, top;
        extents(camera.projectionMatrix(c.width, c.height), 0.01f, &right, &top);
        EXPECT_NEAR(right, c.right, 1e-6) << c.width << "x" << c.height;
        EXPECT_NEAR(top, c.top, 1e-6) << c.width << "x" << c.height;
    }
}

TEST(Camera3D, OrthographicExtentMatchesThePerspectiveOneAtThePivot)
{
    Velm::VCamera3D camera(45, QVector3D(0, 0, 4), QVector3D(), 0, 0.01f, 100.0f);
    const QMatrix4x4 m = camera.projectionMatrix(200, 100);
    const double top = 4 * std::tan(qDegreesToRadians(22.5));
    EXPECT_NEAR(1.0 / m(1, 1), top, 1e-5);
    EXPECT_NEAR(1.0 / m(0, 0), 2 * top, 1e-5);
}

TEST(Camera3D, FitToBoxFramesTheBoundingSphereInTheSmallerAngle)
{
    // Box of diagonal 2 centred at (1, 2, 3).
    const float s = float(2 / std::sqrt(3.0));
    const Velm::VBoundingBox box(QVector3D(1, 2, 3) - QVector3D(s, s, s) / 2,
                                 QVector3D(1, 2, 3) + QVector3D(s, s, s) / 2);
    const double portraitHalfAngle = std::atan(std::tan(qDegreesToRadians(22.5)) * 0.5);
    struct Case
    {
        QSize viewport;
        double distance;
    } cases[] = {
        {QSize(200, 100), 1 / std::sin(qDegreesToRadians(22.5))}, // 2.6131
        {QSize(100, 100), 1 / std::sin(qDegreesToRadians(22.5))},
        {QSize(100, 200), 1 / std::sin(portraitHalfAngle)}, // 4.93
    };
    for (const Case& c : cases) {
        Velm::VCamera3D camera(45, QVector3D(0.5f, -0.25f, 9), QVector3D(), 1, 0.01f, 100.0f);
        const QQuaternion rotation = QQuaternion::fromAxisAndAngle(0, 1, 0, 30);
        camera.setRotation(rotation);
        camera.fitToBox(box, c.viewport);
        EXPECT_NEAR(camera.translation().z(), c.distance, 1e-4) << c.viewport.width() << "x" << c.viewport.height();
        EXPECT_EQ(camera.pivot(), QVector3D(1, 2, 3));
        EXPECT_EQ(camera.translation().toVector2D(), QVector2D(0.5f, -0.25f));
        EXPECT_EQ(camera.rotation(), rotation);
    }
}

// A viewport without width (collapsed, not laid out yet) has no horizontal
// angle, and a box of one point has no extent: the eye must still stand in
// front of the pivot at a finite distance, or every matrix of the view breaks.
TEST(Camera3D, FitToBoxKeepsAPositiveFiniteDistanceForDegenerateInput)
{
    const Velm::VBoundingBox diagonalTwo(QVector3D(-1, -1, -1) / std::sqrt(3.0f), QVector3D(1, 1, 1) / std::sqrt(3.0f));
    const Velm::VBoundingBox point(QVector3D(4, 5, 6), QVector3D(4, 5, 6));
    const float nearPlane = 0.01f;
    struct Case
    {
        const char* name;
        Velm::VBoundingBox box;
        QSize viewport;
        double distance;
    } cases[] = {
        // Only the vertical angle is left to frame the sphere.
        {"no width", diagonalTwo, QSize(0, 100), 1 / std::sin(qDegreesToRadians(22.5))},
        {"no size", diagonalTwo, QSize(0, 0), 1 / std::sin(qDegreesToRadians(22.5))},
        // Nothing to frame: as close as the zoom may go, the near plane.
        {"one point", point, QSize(200, 100), nearPlane},
    };
    for (const Case& c : cases) {
        for (int perspective : {1, 0}) {
            Velm::VCamera3D camera(45, QVector3D(0, 0, 9), QVector3D(), perspective, nearPlane, 100.0f);
            camera.fitToBox(c.box, c.viewport);
            EXPECT_NEAR(camera.translation().z(), c.distance, 1e-4) << c.name;
            EXPECT_EQ(camera.pivot(), c.box.center()) << c.name;
        }
    }
}

TEST(Camera3D, ViewMatrixPutsThePivotAtTheCentreAtTheDistanceWhateverTheQuaternionLength)
{
    Velm::VCamera3D camera(45, QVector3D(0, 0, 7), QVector3D(1, 2, 3), 1, 0.01f, 100.0f);
    const QQuaternion unit = QQuaternion::fromAxisAndAngle(QVector3D(1, 1, 0).normalized(), 40);
    camera.setRotation(unit);
    const QMatrix4x4 normalised = camera.viewMatrix();
    camera.setRotation(unit * 3.0f);
    EXPECT_TRUE(qFuzzyCompare(camera.viewMatrix(), normalised));
    const QVector3D pivotInView = normalised.map(QVector3D(1, 2, 3));
    EXPECT_NEAR(pivotInView.x(), 0, 1e-5);
    EXPECT_NEAR(pivotInView.y(), 0, 1e-5);
    EXPECT_NEAR(pivotInView.z(), -7, 1e-5);
    // The eye is at pivot + rotation * translation.
    EXPECT_NEAR((normalised.inverted().map(QVector3D()) - (QVector3D(1, 2, 3) + unit.rotatedVector(QVector3D(0, 0, 7))))
                    .length(),
                0, 1e-4);
}

// A ray from a pixel starts on the near plane and passes through every point
// that projects onto that pixel centre.
TEST(Camera3D, RayFromPixelPassesThroughThePointsThatProjectThere)
{
    for (int perspective : {1, 0}) {
        Velm::VCamera3D camera(45, QVector3D(0.2f, 0.1f, 5), QVector3D(1, 0, 0), perspective, 0.1f, 50.0f);
        camera.setRotation(QQuaternion::fromAxisAndAngle(0, 1, 0, 25));
        const QSize viewport(100, 80);
        const QPoint pixel(0, 0);
        QVector3D origin, direction;
        camera.rayFromPixel(pixel, viewport, &origin, &direction);
        const QMatrix4x4 m = camera.projectionMatrix(100, 80) * camera.viewMatrix();
        for (float s : {0.0f, 0.3f, 1.0f}) {
            const QVector3D ndc = m.map(origin + s * direction);
            EXPECT_NEAR(ndc.x(), -0.99, 1e-4);
            EXPECT_NEAR(ndc.y(), 1 - 1.0 / 80, 1e-4);
            // Ends on the near and far planes (depth is not linear in between).
            if (s == 0.0f || s == 1.0f) {
                EXPECT_NEAR(ndc.z(), -1 + 2 * s, 1e-3) << "perspective " << perspective;
            }
        }
    }
}

TEST(Camera3D, ViewPointAtDepthProjectsOntoTheNdcAtThatDepth)
{
    Velm::VCamera3D camera(45, QVector3D(0, 0, 5), QVector3D(), 1, 0.1f, 50.0f);
    const QSize viewport(120, 60);
    const QVector3D p = camera.viewPointAtDepth(QPointF(0.25, -0.5), 5.0f, viewport);
    EXPECT_NEAR(p.z(), -5, 1e-4);
    const QVector3D ndc = camera.projectionMatrix(120, 60).map(p);
    EXPECT_NEAR(ndc.x(), 0.25, 1e-5);
    EXPECT_NEAR(ndc.y(), -0.5, 1e-5);
}

TEST(Camera3D, CopiesAreIndependentValues)
{
    Velm::VCamera3D camera(30, QVector3D(0, 0, 3), QVector3D(1, 1, 1), 0, 0.5f, 9.0f);
    Velm::VCamera3D copy(camera);
    copy.setPivot(QVector3D());
    EXPECT_EQ(camera.pivot(), QVector3D(1, 1, 1));
    EXPECT_EQ(copy.fov(), 30.0f);
    EXPECT_FALSE(copy.isPerspective());
    EXPECT_EQ(copy.nearPlane(), 0.5f);
    EXPECT_EQ(copy.farPlane(), 9.0f);
}

} // namespace
