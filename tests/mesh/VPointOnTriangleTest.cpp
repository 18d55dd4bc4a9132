/*
 * Checks a point stored as a triangle number and two corner weights, u and v, with 1 - u - v left
 * for the third corner. Positions are computed from a vertex list and a flat list of corner
 * indices, three per triangle. The tests cover the order of the weights, conversion from ray hits,
 * lists, transport in QVariant, and points that do not belong to the list.
 */
#include "mesh/VPointOnTriangle.h"

#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>

using Velm::VPointOnTriangle;

namespace {

// The corners sit at the origin and one unit along x and y, so on triangle 1 the x of a position
// equals v and the y equals 1 - u - v.
const QVector<QVector3D> kVertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
// Triangle 1 is (a, b, c) = vertices 0, 1, 2; triangle 0 uses vertex 3 so a
// wrong triangle offset shows.
const QVector<int> kTriangles{3, 3, 3, 0, 1, 2};

// Compares each coordinate with a small tolerance, because the weighted sums are rounded in float.
void expectNearOnTriangle(const QVector3D& actual, const QVector3D& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6f);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6f);
    EXPECT_NEAR(actual.z(), expected.z(), 1e-6f);
}

} // namespace

TEST(VPointOnTriangle, DefaultIsNoPointAndEqualityIsExact)
{
    const VPointOnTriangle p;
    EXPECT_EQ(p, VPointOnTriangle(-1, 0.0f, 0.0f));
    // A change of 0.0001 in one weight is enough to make points differ, so equality has no
    // tolerance.
    EXPECT_NE(p, VPointOnTriangle(-1, 0.0f, 0.0001f));
    EXPECT_NE(p, VPointOnTriangle(0, 0.0f, 0.0f));
}

TEST(VPointOnTriangle, UWeighsCornerZeroAndVWeighsCornerOne)
{
    struct Case
    {
        float u, v;
        QVector3D expected;
    };
    // For u = 0.5 and v = 0.25 the third weight is 0.25, so the sum is 0.25 * (1, 0, 0) + 0.25 *
    // (0, 1, 0) = (0.25, 0.25, 0). Weights are not clamped: u = 0, v = 2 leaves -1 for corner 2
    // and gives (2, -1, 0).
    const Case cases[] = {
        {1, 0, {0, 0, 0}},                             // corner 0
        {0, 1, {1, 0, 0}},                             // corner 1
        {0, 0, {0, 1, 0}},                             // corner 2
        {1.0f / 3, 1.0f / 3, {1.0f / 3, 1.0f / 3, 0}}, // centroid
        {0, 2, {2, -1, 0}},                            // extrapolates beyond corner 1
        {0.5f, 0.25f, {0.25f, 0.25f, 0}},              // worked by hand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u=" << c.u << " v=" << c.v);
        expectNearOnTriangle(VPointOnTriangle(1, c.u, c.v).position(kVertices, kTriangles), c.expected);
    }
}

TEST(VPointOnTriangle, RayHitWeightsOfCornersOneAndTwoConvert)
{
    // A ray tracer's hit (hu, hv) on corners 1 and 2 is the point
    // (1 - hu - hv, hu).
    const float hu = 0.2f, hv = 0.3f;
    // Here the hit is 0.5 of corner 0, 0.2 of corner 1 and 0.3 of corner 2, that is (0.2, 0.3, 0).
    // Passing hu and hv straight through as u and v would weigh the wrong corners.
    const QVector3D hit = (1 - hu - hv) * kVertices[0] + hu * kVertices[1] + hv * kVertices[2];
    expectNearOnTriangle(VPointOnTriangle(1, 1 - hu - hv, hu).position(kVertices, kTriangles), hit);
}

TEST(VPointOnTriangle, PositionsOfAListFollowItsOrder)
{
    EXPECT_TRUE(Velm::pointsOnTrianglesToPositions({}, kVertices, kTriangles).isEmpty());
    const QVector<QVector3D> positions = Velm::pointsOnTrianglesToPositions(
        {VPointOnTriangle(1, 0, 1), VPointOnTriangle(0, 0.3f, 0.3f)}, kVertices, kTriangles);
    ASSERT_EQ(positions.size(), 2);
    expectNearOnTriangle(positions[0], {1, 0, 0});
    // All corners of triangle 0 are vertex 3, so any weights that sum to 1 land on (5, 5, 5).
    expectNearOnTriangle(positions[1], {5, 5, 5});
}

TEST(VPointOnTriangle, TravelsThroughQVariant)
{
    // Registration at application start-up is what queued connections need.
    EXPECT_NE(QMetaType::type("Velm::VPointOnTriangle"), int(QMetaType::UnknownType));
    // The list is a separate meta type from its element and needs its own registration.
    EXPECT_NE(QMetaType::type("QVector<Velm::VPointOnTriangle>"), int(QMetaType::UnknownType));
    const QVector<VPointOnTriangle> points{VPointOnTriangle(4, 0.5f, 0.25f)};
    const QVariant variant = QVariant::fromValue(points);
    EXPECT_EQ(variant.value<QVector<VPointOnTriangle>>(), points);
}

TEST(VPointOnTriangle, PointsOffTheListAreRecognisedAndNotRead)
{
    EXPECT_TRUE(VPointOnTriangle(1, 0.2f, 0.3f).isOn(kTriangles));
    EXPECT_FALSE(VPointOnTriangle().isOn(kTriangles));
    // Six indices make triangles 0 and 1, so 2 is the first number past the end.
    EXPECT_FALSE(VPointOnTriangle(2, 0.2f, 0.3f).isOn(kTriangles));
    // Triangle 0 exists, so it is the NaN weight alone that rejects this point.
    EXPECT_FALSE(VPointOnTriangle(0, std::nanf(""), 0.3f).isOn(kTriangles));
    // An off-list point yields the zero vector. Corner 0 of triangle 1 is also the origin, but
    // neither -1 nor 2 names that triangle.
    EXPECT_EQ(VPointOnTriangle(-1, 1, 0).position(kVertices, kTriangles), QVector3D());
    EXPECT_EQ(VPointOnTriangle(2, 1, 0).position(kVertices, kTriangles), QVector3D());
}
