/*
 * Checks pointUnderCursor, which takes a cursor, window-space points and a threshold, and answers
 * an index or -1. One table moves a single point around the limit; the other test sets several
 * points against each other by depth.
 */
#include "gl/SurfacePicking.h"

#include <gtest/gtest.h>

#include <limits>

using Velm::pointUnderCursor;

TEST(PointUnderCursor, PointWithinTheRadiusIsUnderTheCursor)
{
    const QPoint cursor(100, 50);
    struct Case
    {
        QVector3D window;
        int threshold;
        bool under;
    };
    const Case cases[] = {
        {{104, 50, 0}, 16, true},     // 4 px right: on the circle
        {{103, 53, 0}, 16, false},    // (3, 3): 18 > 16
        {{103, 53, 0}, 24, true},     // the same at UI factor 1.5
        {{104.9f, 50, 0}, 16, true},  // window coordinates truncate toward zero
        {{95.1f, 50, 0}, 16, false},  // 95 is 5 px left
        {{100, 45.5f, 0}, 16, false}, // 45 is 5 px up
        {{1e30f, 50, 0}, 16, false},  // far off screen
        {{std::numeric_limits<float>::quiet_NaN(), 50, 0}, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.x() << "," << c.window.y() << " T=" << c.threshold);
        // The threshold is compared with the squared distance: 4 px gives 16, which still counts
        // at 16.
        EXPECT_EQ(pointUnderCursor(cursor, {c.window}, float(c.threshold)), c.under ? 0 : -1);
    }
}

TEST(PointUnderCursor, NearestToTheCameraWinsAndTheLaterOneOnATie)
{
    const QPoint cursor(10, 10);
    // Index 2 is nearest in depth but 20 px away, so it drops out before depths are compared.
    EXPECT_EQ(pointUnderCursor(cursor, {{10, 10, 0.5f}, {11, 10, 0.2f}, {30, 10, 0.0f}}, 16.0f), 1);
    EXPECT_EQ(pointUnderCursor(cursor, {{10, 10, 0.2f}, {11, 10, 0.2f}, {9, 10, 0.7f}}, 16.0f), 1);
    EXPECT_EQ(pointUnderCursor(cursor, {}, 16.0f), -1);
}
