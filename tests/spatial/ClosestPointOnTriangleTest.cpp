// Nearest point of a triangle, checked against an independent brute force
// (projection when inside, else the nearest of the three edge segments) on
// random acute, obtuse and thin triangles, plus the hand-worked cases.
#include "spatial/ClosestPointOnTriangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The parameter t runs from 0 at a to 1 at b, and the clamp turns points beyond an end into that
// end. a and b must differ, or the division is 0 / 0.
QVector3D nearestOnSegment(QVector3D x, QVector3D a, QVector3D b)
{
    const double t =
        std::clamp(double(QVector3D::dotProduct(x - a, b - a)) / double((b - a).lengthSquared()), 0.0, 1.0);
    return a + float(t) * (b - a);
}

QVector3D bruteForceNearest(QVector3D x, QVector3D a, QVector3D b, QVector3D c)
{
    // n is not normalised; dividing by its squared length makes up for that. The triangle needs an
    // area, or this divides by zero.
    const QVector3D n = QVector3D::crossProduct(b - a, c - a);
    const QVector3D p = x - n * (QVector3D::dotProduct(x - a, n) / n.lengthSquared());
    // Each value compares the normal of the triangle formed by p and one edge with n. None is
    // negative when p is inside or on the border, whichever way the corners wind.
    const float s0 = QVector3D::dotProduct(QVector3D::crossProduct(b - p, c - p), n);
    const float s1 = QVector3D::dotProduct(QVector3D::crossProduct(c - p, a - p), n);
    const float s2 = QVector3D::dotProduct(QVector3D::crossProduct(a - p, b - p), n);
    if (s0 >= 0 && s1 >= 0 && s2 >= 0)
        return p;
    // Outside the triangle the nearest point lies on its border, so the best of the three edges is
    // the answer.
    QVector3D best = nearestOnSegment(x, a, b);
    for (QVector3D q : {nearestOnSegment(x, b, c), nearestOnSegment(x, c, a)})
        if ((q - x).lengthSquared() < (best - x).lengthSquared())
            best = q;
    return best;
}

// A tolerance of 0 asks for equal coordinates.
void expectNear(QVector3D a, QVector3D b, float tolerance)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

// Lies in the plane z = 0 with the right angle at corner 0, so expected points can be worked out
// by hand.
const QVector<QVector3D> unitTriangle{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(0, 1, 0)};

} // namespace

TEST(ClosestPointOnTriangle, HandWorkedCases)
{
    struct Case
    {
        QVector3D point;
        QVector3D expected;
    };
    // For (1, 1, 0) the offset from corner 1 is (0, 1, 0). Along the edge (-1, 1, 0) that gives t
    // = 1 / 2, hence (0.5, 0.5, 0).
    const Case cases[] = {
        {QVector3D(0.2f, 0.3f, 5), QVector3D(0.2f, 0.3f, 0)}, // above the interior
        {QVector3D(-1, -2, 1), QVector3D(0, 0, 0)},           // beyond corner 0
        {QVector3D(3, -0.5f, 0), QVector3D(1, 0, 0)},         // beyond corner 1
        {QVector3D(0.5f, -3, -2), QVector3D(0.5f, 0, 0)},     // beside edge 0-1
        {QVector3D(1, 1, 0), QVector3D(0.5f, 0.5f, 0)},       // beside the hypotenuse
        {QVector3D(-50, 0.5f, 0), QVector3D(0, 0.5f, 0)},     // far beside edge 2-0
        {QVector3D(0, 0, 0), QVector3D(0, 0, 0)},             // a corner itself
    };
    for (const Case& c : cases)
        expectNear(closestPointOnTriangle(c.point, unitTriangle), c.expected, 1e-6f);

    // Far beyond the first corner of an edge, along its line: that corner.
    QVector<QVector3D> edge{QVector3D(0, 0, 0), QVector3D(1, 0, 0)};
    // Tolerance 0, because a clamped result must be the corner itself without rounding error, even
    // from 1000 units away.
    expectNear(closestPointOnEdge(QVector3D(-1000, 0.1f, 0), edge), QVector3D(0, 0, 0), 0);
    expectNear(closestPointOnEdge(QVector3D(1000, 0.1f, 0), edge), QVector3D(1, 0, 0), 0);
    expectNear(closestPointOnEdge(QVector3D(0.25f, 7, 0), edge), QVector3D(0.25f, 0, 0), 1e-7f);
}

TEST(ClosestPointOnTriangle, PlaneProjectionAndEdgeSectors)
{
    // Only z changes. The result may lie outside the triangle, as y = 4 does here.
    expectNear(projectOntoTrianglePlane(QVector3D(0.3f, 4, -2), unitTriangle), QVector3D(0.3f, 4, 0), 1e-6f);
    QVector<QVector3D> edge;
    // The edge is filled in even when the answer is false; the result tells whether the point lies
    // on the inner side of that edge.
    EXPECT_FALSE(edgeFacingPoint(QVector3D(0.5f, -1, 0), unitTriangle, edge)); // outside edge 0-1
    EXPECT_EQ(edge, (QVector<QVector3D>{unitTriangle[0], unitTriangle[1]}));
    // Emptied so that the corners compared next can come only from the following call.
    edge.clear();
    EXPECT_TRUE(edgeFacingPoint(QVector3D(0.4f, 0.4f, 0), unitTriangle, edge));
    EXPECT_EQ(edge, (QVector<QVector3D>{unitTriangle[1], unitTriangle[2]}));
    // A triangle without area has no sectors.
    edge.clear();
    const QVector<QVector3D> line{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(2, 0, 0)};
    EXPECT_FALSE(edgeFacingPoint(QVector3D(0.5f, 0, 0), line, edge));
    EXPECT_TRUE(edge.isEmpty());
}

TEST(ClosestPointOnTriangle, MatchesBruteForceOnRandomTriangles)
{
    // A fixed seed repeats the same numbers, so the index printed on failure can be traced again
    // with the same build.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    auto randomPoint = [&] { return QVector3D(coordinate(random), coordinate(random), coordinate(random)); };
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        QVector<QVector3D> corners{randomPoint(), randomPoint(), randomPoint()};
        // Coordinates reach 2, so the third corner is at most 0.1 per axis from the middle of the
        // first edge.
        if (i % 4 == 0) // very obtuse: the third corner near the first edge
            corners[2] = 0.5f * (corners[0] + corners[1]) + 0.05f * randomPoint();
        const QVector3D n = QVector3D::crossProduct(corners[1] - corners[0], corners[2] - corners[0]);
        // The brute force divides by the squared length of this normal, so nearly flat triangles
        // are left out.
        if (n.length() < 1e-3f)
            continue;
        // Queries reach twice as far as the corners, so points beyond edges and corners are met as
        // well.
        const QVector3D x = 2.0f * randomPoint();
        const QVector3D expected = bruteForceNearest(x, corners[0], corners[1], corners[2]);
        const QVector3D got = closestPointOnTriangle(x, corners);
        // The distance may be held tighter than the position: near the closest point, a small
        // shift along the triangle hardly changes the distance.
        EXPECT_NEAR((got - x).length(), (expected - x).length(), 2e-4f) << i;
        expectNear(got, expected, 2e-3f);
        ++checked;
    }
    // Makes sure that the skip above has not emptied the test.
    EXPECT_GT(checked, 3500);
}

TEST(ClosestPointOnTriangle, TooFewCornersGiveThePointBack)
{
    const QVector3D p(1, 2, 3);
    // With fewer than three corners, or no edge, the query comes back unchanged.
    EXPECT_EQ(closestPointOnTriangle(p, {QVector3D(0, 0, 0)}), p);
    EXPECT_EQ(closestPointOnEdge(p, {}), p);
}
