#include "modules/pointcorrespondence/PointPickingRules.h"

#include "services/uiscale/UiScale.h"

#include <gtest/gtest.h>

#include <limits>

using Velm::pointUnderCursor;

namespace {

struct ScaleFactor
{
    explicit ScaleFactor(double factor) { overrideDpiScaleFactor(factor); }
    ~ScaleFactor() { overrideDpiScaleFactor(0.0); }
};

} // namespace

TEST(PointPickingRules, ThresholdIsTheScaledSquaredRadius)
{
    struct Case
    {
        double factor;
        int threshold;
    };
    for (const Case& c : {Case{1.0, 16}, Case{1.5, 24}, Case{2.0, 32}}) {
        ScaleFactor scale(c.factor);
        EXPECT_EQ(Velm::pickThreshold(Velm::kPointPickRadius), c.threshold) << c.factor;
    }
}

TEST(PointPickingRules, PointWithinTheRadiusIsUnderTheCursor)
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
        EXPECT_EQ(pointUnderCursor({c.window}, cursor, c.threshold), c.under ? 0 : -1);
    }
}

TEST(PointPickingRules, NearestToTheCameraWinsAndTheLaterOneOnATie)
{
    const QPoint cursor(10, 10);
    EXPECT_EQ(pointUnderCursor({{10, 10, 0.5f}, {11, 10, 0.2f}, {30, 10, 0.0f}}, cursor, 16), 1);
    EXPECT_EQ(pointUnderCursor({{10, 10, 0.2f}, {11, 10, 0.2f}, {9, 10, 0.7f}}, cursor, 16), 1);
    EXPECT_EQ(pointUnderCursor({}, cursor, 16), -1);
}

TEST(PointPickingRules, TwinIsTheFirstPointStrictlyWithinTheRadius)
{
    const QVector<QVector3D> positions{{5, 0, 0}, {1, 0, 0}, {1.05f, 0, 0}, {0.9f, 0, 0}};
    EXPECT_EQ(Velm::findPointNear(positions, {1, 0, 0}, 0.2f), 1);
    EXPECT_EQ(Velm::findPointNear(positions, {1.1f, 0, 0}, 0.1f), 2);
    // Exactly the radius away is not near.
    EXPECT_EQ(Velm::findPointNear({{0, 0, 0}}, {0.5f, 0, 0}, 0.5f), -1);
}

TEST(PointPickingRules, TwinRadiusIsTheBoxDiagonalOver500)
{
    EXPECT_FLOAT_EQ(Velm::twinRadiusOf({{0, 0, 0}, {3, 4, 0}, {1, 1, 0}}), 5.0f / 500.0f);
}
