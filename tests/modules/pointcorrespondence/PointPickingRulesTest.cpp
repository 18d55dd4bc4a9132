/*
 * Checks the picking helpers on small hand-made inputs: the pixel threshold at several screen
 * scales, the search for a nearby point and the radius taken from a bounding box.
 */
#include "modules/pointcorrespondence/PointPickingRules.h"

#include "services/uiscale/UiScale.h"

#include <gtest/gtest.h>

namespace {

// The override outlasts the call that sets it, so the destructor passes 0.0 when the scope ends.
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
        // Grows in proportion to the factor: 16 at 1.0 gives 24 at 1.5 and 32 at 2.0.
        int threshold;
    };
    for (const Case& c : {Case{1.0, 16}, Case{1.5, 24}, Case{2.0, 32}}) {
        ScaleFactor scale(c.factor);
        EXPECT_EQ(Velm::pickThreshold(Velm::kPointPickRadius), c.threshold) << c.factor;
    }
}

TEST(PointPickingRules, TwinIsTheFirstPointStrictlyWithinTheRadius)
{
    const QVector<QVector3D> positions{{5, 0, 0}, {1, 0, 0}, {1.05f, 0, 0}, {0.9f, 0, 0}};
    // Points 1, 2 and 3 all lie within 0.2; the lowest index wins.
    EXPECT_EQ(Velm::findPointNear(positions, {1, 0, 0}, 0.2f), 1);
    EXPECT_EQ(Velm::findPointNear(positions, {1.1f, 0, 0}, 0.1f), 2);
    // Exactly the radius away is not near.
    EXPECT_EQ(Velm::findPointNear({{0, 0, 0}}, {0.5f, 0, 0}, 0.5f), -1);
}

TEST(PointPickingRules, TwinRadiusIsTheBoxDiagonalOver500)
{
    // The box runs from (0, 0, 0) to (3, 4, 0), so its diagonal is 5.
    EXPECT_FLOAT_EQ(Velm::twinRadiusOf({{0, 0, 0}, {3, 4, 0}, {1, 1, 0}}), 5.0f / 500.0f);
}
