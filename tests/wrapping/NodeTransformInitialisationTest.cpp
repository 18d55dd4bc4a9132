/*
 * Tests the starting transforms of deformation-graph nodes, found by fitting a rigid motion to the
 * vertices each node influences. The vertex-to-node rows are first inverted into node-to-vertex
 * rows, the fit then fills one translation and one rotation per node, and deformVertices plays
 * them back on the rest shape. Rotations are held as modified Rodrigues parameters, so a zero
 * vector means no rotation. Node and weight rows share their offsets, and entry j of one belongs
 * to entry j of the other.
 */
#include "wrapping/NodeTransformInitialisation.h"

#include "services/threads/CancelToken.h"
#include "wrapping/EmbeddedDeformation.h"

#include <QQuaternion>
#include <gtest/gtest.h>

using Velm::VCompressedRows;

namespace {

// A 5 x 5 grid patch, bent a little so that rigid fits are well posed, with
// three nodes and inverse-distance weights over the two nearest nodes.
struct Patch
{
    QVector<QVector3D> rest;
    QVector<QVector3D> nodes{{0, 0, 0}, {2, 2, 0.4f}, {4, 4, 1.6f}};
    VCompressedRows<int> vertexNodes;
    VCompressedRows<float> vertexWeights;

    Patch()
    {
        QVector<int> offsets{0};
        QVector<int> items;
        QVector<float> weights;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                rest.append(QVector3D(float(x), float(y),
                                      0.1f * float(x * x) - 0.05f * float(y * y) + 0.1f * float(x + y) * float(x + y)));
        for (const QVector3D& p : rest) {
            // The two nearest nodes.
            int a = 0, b = 1;
            QVector<float> d;
            for (const QVector3D& g : nodes)
                d.append((p - g).length());
            QVector<int> order{0, 1, 2};
            std::sort(order.begin(), order.end(), [&](int i, int j) { return d[i] < d[j]; });
            a = order[0];
            b = order[1];
            // The added 0.1 keeps the weight finite where a vertex lies on a node. The vertex at
            // the origin has distances 0 and about 2.86, so 10 and 0.34 before scaling and 0.97
            // and 0.03 after. The two weights of a vertex sum to 1, without which a blend of equal
            // motions would not give that motion back.
            const float wa = 1.0f / (d[a] + 0.1f), wb = 1.0f / (d[b] + 0.1f);
            items << a << b;
            weights << wa / (wa + wb) << wb / (wa + wb);
            // Offsets grow by two per vertex: row v covers entries 2v and 2v + 1, the nearest node
            // first.
            offsets << items.size();
        }
        vertexNodes = VCompressedRows<int>(offsets, items);
        vertexWeights = VCompressedRows<float>(offsets, weights);
    }
};

} // namespace

TEST(NodeTransformInitialisation, InvertedInfluencesListEveryVertexAscendingWithItsWeight)
{
    Patch patch;
    const Wrapping::NodeInfluences inv = Wrapping::invertInfluences(patch.vertexNodes, patch.vertexWeights, 3);
    ASSERT_EQ(inv.vertices.rowCount(), 3);
    for (int n = 0; n < 3; ++n) {
        // The expected rows come from a plain scan of all vertices. Its outer loop runs over v,
        // which is what makes ascending order part of the check.
        QVector<int> expected;
        QVector<float> expectedWeights;
        for (int v = 0; v < patch.rest.size(); ++v)
            for (int j = patch.vertexNodes.offsets[v]; j < patch.vertexNodes.offsets[v + 1]; ++j)
                if (patch.vertexNodes.items[j] == n) {
                    expected << v;
                    expectedWeights << patch.vertexWeights.items[j];
                }
        EXPECT_EQ(QVector<int>(inv.vertices.rowBegin(n), inv.vertices.rowEnd(n)), expected);
        EXPECT_EQ(QVector<float>(inv.weights.rowBegin(n), inv.weights.rowEnd(n)), expectedWeights);
    }
}

TEST(NodeTransformInitialisation, RigidlyMovedMeshGivesOneRotationAndReproducesIt)
{
    Patch patch;
    // Half of 200 degrees has cosine -0.17, so this quaternion describes the turn the long way
    // round. It tests that the fit settles on one sign, as q and -q are the same rotation but have
    // different parameters.
    const QQuaternion q = QQuaternion::fromAxisAndAngle(QVector3D(1, 2, -0.5f), 200.0f); // scalar part negative
    ASSERT_LT(q.scalar(), 0.0f);
    const QVector3D shift(0.5f, -1.0f, 2.0f);
    QVector<QVector3D> current;
    for (const QVector3D& p : patch.rest)
        current.append(q.rotatedVector(p) + shift);

    QVector<QVector3D> t, r;
    Wrapping::initNodeTransformsFromRigidFits(
        patch.rest, current, Wrapping::invertInfluences(patch.vertexNodes, patch.vertexWeights, 3), patch.nodes, t, r);
    ASSERT_EQ(r.size(), 3);
    // Modified Rodrigues parameters of -q (non-negative scalar part).
    const QQuaternion positive = -q;
    // The length of the parameters is the tangent of a quarter of the angle. For -q, a turn of 160
    // degrees, that is tan 40 = 0.84; q itself would give tan 50 = 1.19.
    const QVector3D expectedR = positive.vector() / (1.0f + positive.scalar());
    for (const QVector3D& rn : r) {
        EXPECT_NEAR(rn.x(), expectedR.x(), 1e-4f);
        EXPECT_NEAR(rn.y(), expectedR.y(), 1e-4f);
        EXPECT_NEAR(rn.z(), expectedR.z(), 1e-4f);
    }
    // Equal rotations alone do not prove the translations right, as each depends on its node's
    // position. Deforming the rest shape checks both together.
    const QVector<QVector3D> deformed =
        EmbeddedDeformation::deformVertices(patch.vertexNodes, patch.vertexWeights, patch.nodes, t, r, patch.rest);
    for (int i = 0; i < current.size(); ++i)
        EXPECT_LT((deformed[i] - current[i]).length(), 1e-4f) << i;
}

TEST(NodeTransformInitialisation, ACancelledStartFitsNoNode)
{
    Patch patch;
    // The mesh is really shifted, so a node that was fitted would show a non-zero translation.
    QVector<QVector3D> moved;
    for (const QVector3D& p : patch.rest)
        moved.append(p + QVector3D(0.5f, -1.0f, 2.0f));
    const Velm::CancelToken cancel;
    // Set before the call, so not even the first node may be fitted.
    cancel.cancel();
    QVector<QVector3D> t, r;
    EXPECT_FALSE(Wrapping::initNodeTransformsFromRigidFits(
        patch.rest, moved, Wrapping::invertInfluences(patch.vertexNodes, patch.vertexWeights, 3), patch.nodes, t, r,
        cancel));
    // The outputs are still sized to one entry per node and hold zeros, so a caller can index them
    // after a cancel.
    ASSERT_EQ(t.size(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(t[n], QVector3D()) << n;
        EXPECT_EQ(r[n], QVector3D()) << n;
    }
}

TEST(NodeTransformInitialisation, UnmovedMeshGivesIdentityTransforms)
{
    Patch patch;
    QVector<QVector3D> t, r;
    Wrapping::initNodeTransformsFromRigidFits(patch.rest, patch.rest,
                                              Wrapping::invertInfluences(patch.vertexNodes, patch.vertexWeights, 3),
                                              patch.nodes, t, r);
    // A tolerance rather than equality, because the fit computes in floating point even when
    // nothing moved.
    for (int n = 0; n < 3; ++n) {
        EXPECT_LT(t[n].length(), 1e-5f);
        EXPECT_LT(r[n].length(), 1e-5f);
    }
}

TEST(NodeTransformInitialisation, TinyWeightsDoNotTakePartInTheFit)
{
    // Node 0 influences four vertices; the one with weight below 1e-7 moves
    // far away and must not drag the fit.
    const QVector<QVector3D> rest{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    QVector<QVector3D> current = rest;
    current[3] = QVector3D(100, 100, 100);
    // One entry per vertex, all naming node 0. The three vertices left in the fit are not on one
    // line, so they still determine the rotation.
    const VCompressedRows<int> nodes(QVector<int>{0, 1, 2, 3, 4}, QVector<int>{0, 0, 0, 0});
    const VCompressedRows<float> weights(QVector<int>{0, 1, 2, 3, 4}, QVector<float>{1, 1, 1, 0.99e-7f});
    QVector<QVector3D> t, r;
    Wrapping::initNodeTransformsFromRigidFits(rest, current, Wrapping::invertInfluences(nodes, weights, 1),
                                              {QVector3D()}, t, r);
    EXPECT_LT(t[0].length(), 1e-5f);
    EXPECT_LT(r[0].length(), 1e-5f);
}

TEST(NodeTransformInitialisation, BlendedRotationOfEqualRotationsIsThatRotation)
{
    // Vertex 0 is tied to nodes 0 and 1, vertex 1 to nodes 0 and 2, with equal weights throughout.
    const VCompressedRows<int> nodes(QVector<int>{0, 2, 4}, QVector<int>{0, 1, 0, 2});
    const VCompressedRows<float> weights(QVector<int>{0, 2, 4}, QVector<float>{0.5f, 0.5f, 0.5f, 0.5f});
    const QQuaternion q = QQuaternion::fromAxisAndAngle(QVector3D(0, 0, 1), 60.0f);
    // For 60 degrees about z this is (0, 0, tan 15), about 0.27 in z.
    const QVector3D r = q.vector() / (1.0f + q.scalar());
    // Vertex 0 blends nodes 0 and 1, which hold the same rotation.
    const QVector<QVector3D> rotations{r, r, QVector3D(1, 0, 0)};
    bool ok = false;
    const QVector3D blended = Wrapping::blendedVertexRotation(nodes, weights, rotations, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR((blended - r).length(), 0.0f, 1e-5f);

    // Identity and a half turn with equal weights have no mean: the first node's parameters come back.
    const QVector<QVector3D> opposite{QVector3D(), QVector3D(), QVector3D(1, 0, 0)};
    // ok is still true from the call above, so the failure has to be written to it. The fallback
    // is node 0's zero vector.
    const QVector3D fallback = Wrapping::blendedVertexRotation(nodes, weights, opposite, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fallback, QVector3D());

    const QVector<QVector3D> positions{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}};
    // Half of (0, 0, 0) plus half of (2, 0, 0). Node 2 is not in the row of vertex 0, so its y of
    // 4 must not show.
    EXPECT_EQ(Wrapping::influenceWeightedNodeCentre(nodes, weights, positions, 0), QVector3D(1, 0, 0));
}
