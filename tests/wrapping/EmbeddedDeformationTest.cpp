/*
 * Checks how vertices follow weighted nodes, each with a position, a translation and a rotation
 * given as three parameters. The vertex form is held against rest positions, against Qt's
 * quaternions and against the double precision form for single points. The last test packs the
 * transforms into the flat variable array and unpacks them again. SmallLevel supplies the shared
 * nodes, rest points and influence rows.
 */
#include "wrapping/EmbeddedDeformation.h"

#include <QQuaternion>
#include <QtMath>
#include <gtest/gtest.h>
#include <random>

using Velm::VCompressedRows;

namespace {

// Compares per component; a tolerance of 0 demands equal values.
void expectNear(const QVector3D& a, const QVector3D& b, float tolerance)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

// Modified Rodrigues parameters of a rotation: axis times tan(angle / 4).
QVector3D rodrigues(const QVector3D& axis, float degrees)
{
    // The length grows with the angle: 180 degrees gives tan(45°) = 1, 250 degrees gives
    // tan(62.5°), about 1.92. It has no bound towards 360 degrees. The axis need not be of unit
    // length.
    return axis.normalized() * float(std::tan(qDegreesToRadians(double(degrees)) / 4.0));
}

// Three nodes on a line; vertex rows mix them with weights summing to 1.
struct SmallLevel
{
    QVector<QVector3D> nodes{{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}};
    QVector<QVector3D> rest{{0.1f, 0.2f, 0}, {1.2f, -0.3f, 0.4f}, {1.9f, 0.6f, -0.2f}, {5, 5, 5}};
    // Offsets 0, 2, 4, 7, 7 give vertex 0 the nodes 0 and 1, vertex 1 the nodes 1 and 2, vertex 2
    // all three and vertex 3 none. The weights below use the same offsets, so item j of both
    // belongs together.
    VCompressedRows<int> vertexNodes{QVector<int>{0, 2, 4, 7, 7}, QVector<int>{0, 1, 1, 2, 0, 1, 2}};
    VCompressedRows<float> vertexWeights{QVector<int>{0, 2, 4, 7, 7},
                                         QVector<float>{0.75f, 0.25f, 0.6f, 0.4f, 0.2f, 0.3f, 0.5f}};
};

} // namespace

TEST(EmbeddedDeformation, ZeroTransformsReproduceRestAndEmptyRowKeepsRest)
{
    SmallLevel level;
    const QVector<QVector3D> zero(3);
    const QVector<QVector3D> result = EmbeddedDeformation::deformVertices(level.vertexNodes, level.vertexWeights,
                                                                          level.nodes, zero, zero, level.rest);
    ASSERT_EQ(result.size(), 4);
    for (int i = 0; i < 3; ++i)
        expectNear(result[i], level.rest[i], 1e-6f);
    // Vertex 3 has no node: it must not collapse to the origin, even when the nodes move.
    expectNear(result[3], level.rest[3], 0.0f);
    // Since the weights of a row sum to 1, one shift shared by the nodes must move a vertex by
    // just that shift.
    const QVector<QVector3D> shift(3, QVector3D(1, 1, 1));
    const QVector<QVector3D> moved3 = EmbeddedDeformation::deformVertices(level.vertexNodes, level.vertexWeights,
                                                                          level.nodes, shift, zero, level.rest);
    expectNear(moved3[0], level.rest[0] + QVector3D(1, 1, 1), 1e-6f);
    expectNear(moved3[3], level.rest[3], 0.0f);
    const QVector<QVector3D> moved = EmbeddedDeformation::deformedNodePositions(zero, level.nodes);
    EXPECT_EQ(moved, level.nodes);
}

TEST(EmbeddedDeformation, RotationParametersMatchAxisAngleRotationAboutNode)
{
    // One node at g with weight 1: the vertex must follow q (p - g) + g + t.
    const QVector3D g(0.5f, -1, 2);
    const VCompressedRows<int> nodes(QVector<int>{0, 1}, QVector<int>{0});
    const VCompressedRows<float> weights(QVector<int>{0, 1}, QVector<float>{1.0f});
    struct Case
    {
        QVector3D axis;
        float degrees;
    };
    // The cases take in the half turn, axes that are not of unit length, an angle beyond the half
    // turn and a negative one.
    const Case cases[] = {{{1, 0, 0}, 180}, {{0, 1, 1}, 37}, {{-1, 2, 0.5f}, 250}, {{0, 0, 1}, -90}};
    const QVector3D p(1.5f, 0.25f, -0.75f);
    const QVector3D t(0.1f, 0.2f, -0.3f);
    for (const Case& c : cases) {
        const QVector3D r = rodrigues(c.axis, c.degrees);
        // g lies away from the origin, so a rotation about the origin instead of the node would
        // not match.
        const QVector3D expected = QQuaternion::fromAxisAndAngle(c.axis, c.degrees).rotatedVector(p - g) + g + t;
        const QVector<QVector3D> result = EmbeddedDeformation::deformVertices(nodes, weights, {g}, {t}, {r}, {p});
        expectNear(result[0], expected, 2e-5f);
    }
    // r of length 1 is the half turn: (0, 1, 0) about x goes to (0, -1, 0).
    const QVector<QVector3D> half = EmbeddedDeformation::deformVertices(nodes, weights, {QVector3D()}, {QVector3D()},
                                                                        {QVector3D(1, 0, 0)}, {QVector3D(0, 1, 0)});
    expectNear(half[0], QVector3D(0, -1, 0), 1e-6f);
}

TEST(EmbeddedDeformation, DoublePointFormAgreesWithVertexForm)
{
    SmallLevel level;
    // The fixed seed makes each run use the same transforms.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uni(-0.6f, 0.6f);
    QVector<QVector3D> t(3), r(3);
    for (int n = 0; n < 3; ++n) {
        t[n] = QVector3D(uni(rng), uni(rng), uni(rng));
        r[n] = QVector3D(uni(rng), uni(rng), uni(rng));
    }
    const QVector<QVector3D> result =
        EmbeddedDeformation::deformVertices(level.vertexNodes, level.vertexWeights, level.nodes, t, r, level.rest);
    QVector<double> variables;
    EmbeddedDeformation::nodeTransformsToVariables(t, r, variables);
    // Stops before vertex 3, whose row is empty and leaves nothing to blend.
    for (int i = 0; i < 3; ++i) {
        std::vector<double> data, vars;
        for (int j = level.vertexNodes.offsets[i]; j < level.vertexNodes.offsets[i + 1]; ++j) {
            const int n = level.vertexNodes.items[j];
            // Each influence becomes four numbers, the weight and then the node position. Its six
            // variables are appended in the same order, because deformPoint pairs record and
            // variables by place in the row, not by node number. For vertex 1 that means the
            // variables 6 to 17.
            data.insert(data.end(), {double(level.vertexWeights.items[j]), double(level.nodes[n].x()),
                                     double(level.nodes[n].y()), double(level.nodes[n].z())});
            vars.insert(vars.end(), variables.begin() + 6 * n, variables.begin() + 6 * n + 6);
        }
        const FixedVector::FixedVector<double, 3> p(double(level.rest[i].x()), double(level.rest[i].y()),
                                                    double(level.rest[i].z()));
        const auto d = EmbeddedDeformation::deformPoint(level.vertexNodes.rowLength(i), data.data(), vars.data(), p);
        expectNear(QVector3D(float(d[0]), float(d[1]), float(d[2])), result[i], 2e-5f);
    }
}

TEST(EmbeddedDeformation, VariablesRoundTripAndIgnoreRemainder)
{
    const QVector<QVector3D> t{{1, 2, 3}, {-4, 5, -6}};
    const QVector<QVector3D> r{{0.1f, 0.2f, 0.3f}, {-0.5f, 0, 0.25f}};
    QVector<double> variables;
    EmbeddedDeformation::nodeTransformsToVariables(t, r, variables);
    ASSERT_EQ(variables.size(), 12);
    // Six values per node, translation before rotation: index 6 is the x translation of node 1 and
    // index 9 its first rotation parameter.
    EXPECT_EQ(variables[6], -4.0);
    EXPECT_EQ(variables[9], double(-0.5f));
    variables.append(99.0); // a remainder that is not a whole node
    QVector<QVector3D> t2, r2;
    // 13 values hold two whole nodes, so the thirteenth must be dropped and not start a third.
    EmbeddedDeformation::variablesToNodeTransforms(variables, t2, r2);
    // Exact equality is right here, as a float survives the way to double and back unchanged.
    EXPECT_EQ(t2, t);
    EXPECT_EQ(r2, r);
}
