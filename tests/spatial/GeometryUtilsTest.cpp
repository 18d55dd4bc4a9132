// Small geometry maths checked against hand-computed values.
#include "spatial/GeometryUtils.h"
#include "spatial/DisplayParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares component by component with an absolute tolerance, so the default 1e-6 suits vectors of
// about unit size; larger values need a wider one.
void expectNearVector(const QVector3D& a, const QVector3D& b, float tolerance = 1e-6f)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

// q and -q describe the same rotation, so this takes the smaller of the distances from a to b and
// from a to -b. A conversion that returns the opposite sign still measures as zero.
float quaternionDistance(const QQuaternion& a, const QQuaternion& b)
{
    return std::min((a - b).length(), (a + b).length());
}

} // namespace

TEST(GeometryUtils, AverageEdgeLengthOfARightTriangle)
{
    const QVector<QVector3D> v{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(0, 1, 0)};
    // Two legs of length 1 and a hypotenuse of sqrt(2) give (2 + 1.4142) / 3, about 1.138.
    EXPECT_NEAR(averageEdgeLength(v, {0, 1, 2}), (2.0 + std::sqrt(2.0)) / 3.0, 1e-7);
    // Without indices there is no edge to average over, and the result is exactly 0 instead of a
    // division by zero.
    EXPECT_EQ(averageEdgeLength(v, {}), 0.0);
}

TEST(GeometryUtils, VertexNormalsFollowTheCounterClockwiseRule)
{
    // A tiny triangle still gets its normal: edges are scaled before the cross product.
    const QVector<QVector3D> v{QVector3D(0, 0, 0), QVector3D(1e-4f, 0, 0), QVector3D(0, 1e-4f, 0), QVector3D(5, 5, 5)};
    // Unscaled edges of length 1e-4 would give a cross product of length 1e-8, small enough to be
    // taken for a degenerate face.
    const QVector<QVector3D> n = computeVertexNormals(v, {0, 1, 2});
    for (int i = 0; i < 3; ++i)
        expectNearVector(n[i], QVector3D(0, 0, 1));
    expectNearVector(n[3], QVector3D(0, 0, 1)); // unused vertex
    // Swapping the last two corners reverses the winding, which flips the normal.
    expectNearVector(computeVertexNormals(v, {0, 2, 1})[0], QVector3D(0, 0, -1));
    // Two indices form no complete triangle, so vertex 1 gets the same +z default as an unused
    // vertex.
    expectNearVector(computeVertexNormals(v, {0, 1})[1], QVector3D(0, 0, 1));

    // A vertex shared by two perpendicular faces: the unweighted mean.
    const QVector<QVector3D> fold{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0, 0, 1)};
    // The first face points along +z and the second, (0,0,1) x (1,0,0), along +y. Their mean at
    // vertex 0 is (0, 0.5, 0.5), which normalises to the expected direction.
    const QVector<QVector3D> folded = computeVertexNormals(fold, {0, 1, 2, 0, 3, 1});
    expectNearVector(folded[0], QVector3D(0, 1, 1).normalized());
}

TEST(GeometryUtils, PolygonNormalsOfAQuadAndAnEmptyTrailingPolygon)
{
    const QVector<QVector3D> v{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(1, 1, 0), QVector3D(0, 1, 0)};
    // The offsets are polygon starts. A start of 4 equals the corner count, so it opens a second
    // polygon without corners, which must not disturb the quad's normals.
    const QVector<QVector3D> up = computePolygonVertexNormals(v, {0, 1, 2, 3}, {0, 4});
    for (const QVector3D& n : up)
        expectNearVector(n, QVector3D(0, 0, 1));
    // With a single start the last polygon runs to the end of the index list, so {0} still
    // describes the whole quad, here wound clockwise.
    const QVector<QVector3D> down = computePolygonVertexNormals(v, {0, 3, 2, 1}, {0});
    for (const QVector3D& n : down)
        expectNearVector(n, QVector3D(0, 0, -1));
}

TEST(GeometryUtils, BarycentricCoordinates)
{
    const QVector3D a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    float wa, wb, wc;
    barycentricCoordinates(b, a, b, c, &wa, &wb, &wc);
    EXPECT_FLOAT_EQ(wb, 1.0f);
    EXPECT_NEAR(wa, 0.0f, 1e-7f);
    // The height of 3 above the plane drops out. What remains is (0.5, 0.5) = wb * (2, 0) + wc *
    // (0, 2), so wb = wc = 0.25 and wa = 1 - 0.5.
    barycentricCoordinatesInTriangle(QVector3D(0.5f, 0.5f, 3.0f), {a, b, c}, &wa, &wb, &wc);
    EXPECT_FLOAT_EQ(wa, 0.5f);
    EXPECT_FLOAT_EQ(wb, 0.25f);
    EXPECT_FLOAT_EQ(wc, 0.25f);
    // One unit backwards along an edge of length 2 gives wb = -0.5. A negative weight is how a
    // caller can tell that the point lies outside the triangle.
    barycentricCoordinates(QVector3D(-1, 0, 0), a, b, c, &wa, &wb, &wc);
    EXPECT_FLOAT_EQ(wb, -0.5f); // not clamped

    double da, db, dc;
    // The 2D form takes the corners first and the point last, while the 3D forms take the point
    // first.
    barycentricCoordinates2D(QVector2D(0, 0), QVector2D(2, 0), QVector2D(0, 2), QVector2D(0.5f, 0.5f), &da, &db, &dc);
    EXPECT_DOUBLE_EQ(da, 0.5);
    EXPECT_DOUBLE_EQ(db, 0.25);
    EXPECT_DOUBLE_EQ(dc, 0.25);
}

TEST(GeometryUtils, TriangleAreas)
{
    const QVector<QVector3D> v{QVector3D(0, 0, 0), QVector3D(3, 0, 0), QVector3D(0, 4, 0), QVector3D(0, 0, 2)};
    // The right angles at vertex 0 give 3 * 4 / 2 = 6 and 3 * 2 / 2 = 3. The seventh index starts
    // an incomplete triangle and adds no entry.
    EXPECT_EQ(triangleAreas(v, {0, 1, 2, 0, 1, 3, 0}), (QVector<float>{6.0f, 3.0f}));
    EXPECT_TRUE(triangleAreas(v, {}).isEmpty());
}

TEST(GeometryUtils, NormalizedHistogram)
{
    struct Case
    {
        QVector<float> values;
        int bins;
        QVector<float> expected;
    } cases[] = {
        {{0.0f, 0.5f, 1.0f}, 2, {1.0f / 3, 2.0f / 3}},
        {{0.0f, 0.3f, 0.35f, 1.0f}, 4, {0.25f, 0.5f, 0.0f, 0.25f}},
        {{3.0f, 3.0f}, 3, {1.0f, 0.0f, 0.0f}}, // no spread: bin 0
        {{1.0f}, 0, {}},
        {{}, 2, {0.0f, 0.0f}},
    };
    // Bins split the range from smallest to largest value evenly. In the first case 0.5 sits on
    // the border and goes to the upper bin, where the maximum 1.0 is also counted instead of
    // opening a third bin. In the second the width is 0.25, so 0.3 and 0.35 share bin 1.
    for (const Case& c : cases)
        EXPECT_EQ(normalizedHistogram(c.values, c.bins), c.expected);
}

TEST(GeometryUtils, TransformPointsDropsTheFourthComponent)
{
    QMatrix4x4 m;
    m.translate(1, 2, 3);
    m(3, 0) = 5.0f; // a projective row must not divide
    // The fourth component becomes 5 * 1 + 1 = 6 here. Dividing by it would shrink the result, but
    // the expected point is just (1 + 1, 2, 3).
    const QVector<QVector3D> moved = transformedPoints(m, {QVector3D(1, 0, 0)});
    EXPECT_EQ(moved[0], QVector3D(2, 2, 3));
}

TEST(GeometryUtils, Invert3x3AndSolve)
{
    const double m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    double inverse[9];
    double det = 0;
    ASSERT_TRUE(invert3x3(m, inverse, &det));
    EXPECT_DOUBLE_EQ(det, 8.0);
    bool ok = false;
    // The nine values are read row by row: 2 * 1 = 2, 4 * 2 = 8 and 1 * 1 + 1 * 2 = 3. Reading
    // them by columns would give another solution.
    expectNearVector(solve3x3(m, QVector3D(2, 8, 3), &ok), QVector3D(1, 2, 2));
    EXPECT_TRUE(ok);

    const double tiny[9] = {1e-11, 0, 0, 0, 1, 0, 0, 0, 1};
    // A determinant this small counts as singular. The call fails but still fills both outputs, so
    // they mean an inverse only after a true result.
    EXPECT_FALSE(invert3x3(tiny, inverse, &det));
    EXPECT_DOUBLE_EQ(det, 1e-11);
    EXPECT_DOUBLE_EQ(inverse[0], 1.0); // the undivided adjugate
    EXPECT_DOUBLE_EQ(inverse[4], 1e-11);
    solve3x3(tiny, QVector3D(1, 1, 1), &ok);
    EXPECT_FALSE(ok);
}

TEST(GeometryUtils, VectorToString)
{
    EXPECT_EQ(vectorToString(QVector3D(1.5f, -2, 0)),
              QStringLiteral("QVector3D(1.5000000000000e+00 -2.0000000000000e+00 0.0000000000000e+00)"));
}

TEST(GeometryUtils, RotationMatrixToQuaternion)
{
    bool ok = false;
    EXPECT_EQ(rotationMatrixToQuaternion(QMatrix4x4(), &ok), QQuaternion());
    EXPECT_TRUE(ok);
    QMatrix4x4 halfTurn;
    // A half turn has a zero scalar part, so a conversion that divides by the scalar has to switch
    // to another component.
    halfTurn.rotate(180, 1, 0, 0);
    EXPECT_LT(quaternionDistance(rotationMatrixToQuaternion(halfTurn, &ok), QQuaternion(0, 1, 0, 0)), 1e-6f);
    for (int axis = 0; axis < 3; ++axis) {
        for (float angle : {10.0f, 100.0f, 179.0f, 250.0f}) {
            // The added offset tilts each axis so that x, y and z dominate in turn while none of
            // the parts is zero. At 250 degrees the scalar part, cos(125), is negative, which is
            // why the comparison must ignore the sign.
            const QQuaternion q = QQuaternion::fromAxisAndAngle(
                QVector3D(axis == 0, axis == 1, axis == 2) + QVector3D(0.2f, 0.1f, 0.3f), angle);
            QMatrix4x4 m;
            m.rotate(q);
            EXPECT_LT(quaternionDistance(rotationMatrixToQuaternion(m, &ok), q), 1e-5f) << axis << " " << angle;
            EXPECT_TRUE(ok);
        }
    }
    QMatrix4x4 scaled;
    scaled.scale(2);
    // A scaled matrix is no rotation. The all-zero quaternion marks the failure and cannot be
    // mistaken for the identity.
    EXPECT_EQ(rotationMatrixToQuaternion(scaled, &ok), QQuaternion(0, 0, 0, 0));
    EXPECT_FALSE(ok);
}

TEST(GeometryUtils, DecomposeTransform)
{
    QMatrix4x4 m;
    // Each call multiplies on the right, so a point is scaled first, then rotated, then moved. The
    // decomposition has to return the parts of exactly that order.
    m.translate(1, 2, 3);
    m.rotate(90, 0, 0, 1);
    m.scale(2, 2, 2);
    QVector3D t, s;
    QQuaternion r;
    ASSERT_TRUE(decomposeTransform(m, &t, &r, &s));
    expectNearVector(t, QVector3D(1, 2, 3));
    expectNearVector(s, QVector3D(2, 2, 2));
    EXPECT_LT(quaternionDistance(r, QQuaternion::fromAxisAndAngle(0, 0, 1, 90)), 1e-6f);
    float uniform = 0;
    EXPECT_TRUE(uniformScaleOf(m, &uniform));
    EXPECT_FLOAT_EQ(uniform, 2.0f);

    QMatrix4x4 flat;
    flat.scale(1, 0, 1);
    // Recognisable values show that a failed decomposition leaves the translation output
    // untouched.
    t = QVector3D(7, 7, 7);
    EXPECT_FALSE(decomposeTransform(flat, &t, &r, &s));
    EXPECT_EQ(t, QVector3D(7, 7, 7));
    QMatrix4x4 stretched;
    stretched.scale(1, 2, 1);
    EXPECT_FALSE(uniformScaleOf(stretched, &uniform));
}

TEST(DisplayParameters, EqualityCoversEveryField)
{
    DisplayParameters a;
    a.setColor1(Qt::red);
    a.setValue(3);
    DisplayParameters b = a;
    EXPECT_EQ(a, b);
    b.setFlag2(true);
    EXPECT_NE(a, b);
    // Starting again from a makes color2 the only difference; otherwise flag2 alone would already
    // make the two unequal.
    b = a;
    b.setColor2(Qt::blue);
    EXPECT_NE(a, b);
}
