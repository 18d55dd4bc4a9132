/*
 * Checks Euclidean node sampling and the weights that tie points to nodes, on small point sets
 * whose answers can be worked out by hand. Points go into a k-d tree, sampling picks nodes among
 * them, and the influence step fills two row tables, one of node indices and one of weights, that
 * are read side by side. One test drives these steps through a small subclass of the creator; the
 * others call the free functions directly.
 */
#include "wrapping/EuclideanNodeCreator.h"

#include "services/threads/CancelToken.h"
#include "spatial/KDTreeBuild.h"
#include "spatial/KDTreeNodeBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace DeformationGraphRoutine;

namespace {

// The caller owns the tree. Tests that write treeOver(...).get() inside a call rely on the
// temporary living until the whole expression ends, so the raw pointer stays valid for that call.
std::unique_ptr<KDTree::NodeBase> treeOver(const QVector<QVector3D>& points)
{
    return std::unique_ptr<KDTree::NodeBase>(KDTree::buildTree(points, 1));
}

// create() is left to subclasses; this one only samples.
class LineCreator : public EuclideanNodeCreator
{
public:
    using EuclideanNodeCreator::EuclideanNodeCreator;
    // The graph, both notifiers and the cancel token are ignored, so the graph table comes back as
    // it was passed in.
    void create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>&, Notifier::AbstractNotifier*,
                Notifier::AbstractNotifier*, const Velm::CancelToken&) override
    {
        createNodes(radius, nodePositions, vertexNodes, vertexWeights);
    }
};

QVector<QVector3D> line(int count, float step)
{
    QVector<QVector3D> points;
    for (int i = 0; i < count; ++i)
        points.append(QVector3D(step * i, 0, 0));
    return points;
}

} // namespace

TEST(EuclideanNodeCreatorTest, SamplingKeepsNodesAtLeastTheRadiusApart)
{
    const QVector<QVector3D> close{{0, 0, 0}, {0.1f, 0, 0}, {0, 0.2f, 0}};
    EXPECT_EQ(sampleNodesEuclidean(treeOver(close).get(), close, 1.0f), QVector<int>{0});
    // Exactly r apart: the query is strict, so both become nodes.
    const QVector<QVector3D> apart{{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(sampleNodesEuclidean(treeOver(apart).get(), apart, 1.0f), (QVector<int>{0, 1}));
    // With steps of 0.5 and radius 1.2, node 0 covers x = 0.5 and 1.0 but not 1.5, so index 3 is
    // next, then 6 and 9.
    const QVector<QVector3D> row = line(10, 0.5f);
    EXPECT_EQ(sampleNodesEuclidean(treeOver(row).get(), row, 1.2f), (QVector<int>{0, 3, 6, 9}));
    EXPECT_EQ(sampleNodePositionsEuclidean(treeOver(row).get(), row, 1.2f),
              (QVector<QVector3D>{row[0], row[3], row[6], row[9]}));
}

TEST(EuclideanNodeCreatorTest, InfluencesMatchABruteForceFalloff)
{
    const QVector<QVector3D> points = line(10, 0.5f);
    const auto tree = treeOver(points);
    LineCreator creator(tree.get(), points, points, 2);
    QVector<QVector3D> nodes;
    Velm::VCompressedRows<int> vertexNodes;
    Velm::VCompressedRows<float> vertexWeights;
    Velm::VCompressedRows<int> graph;
    creator.create(1.2f, nodes, vertexNodes, vertexWeights, graph, nullptr, nullptr, Velm::CancelToken());
    ASSERT_EQ(nodes.size(), 4);
    ASSERT_EQ(vertexNodes.rowCount(), 10);
    for (int v = 0; v < 10; ++v) {
        // Brute force: the three nearest nodes, the farthest sets dmax.
        QVector<QPair<float, int>> byDistance;
        for (int n = 0; n < nodes.size(); ++n)
            byDistance.append({(points[v] - nodes[n]).length(), n});
        std::sort(byDistance.begin(), byDistance.end());
        // Point 1 (x = 0.5) has distances 0.5, 1.0 and 2.5, so dmax is 2.5, the raw weights are
        // 0.64 and 0.36, and their sum is 1. Point 3 stands on node 1 with nodes 0 and 2 both 1.5
        // away; the pair order then prefers the lower node index.
        const float dmax = byDistance[2].first;
        ASSERT_EQ(vertexNodes.rowLength(v), 2) << v;
        QVector<int> row(vertexNodes.rowBegin(v), vertexNodes.rowEnd(v));
        // Both sides are sorted because the order of nodes within a row is not part of this check.
        std::sort(row.begin(), row.end());
        QVector<int> expected{byDistance[0].second, byDistance[1].second};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(row, expected) << v;
        float sum = 0;
        for (int e = 0; e < 2; ++e) {
            const int n = vertexNodes.rowBegin(v)[e];
            const float d = (points[v] - nodes[n]).length();
            const float raw = (1 - d / dmax) * (1 - d / dmax);
            const float rawSum = [&] {
                float s = 0;
                for (int i = 0; i < 2; ++i) {
                    const float di = byDistance[i].first;
                    s += (1 - di / dmax) * (1 - di / dmax);
                }
                return s;
            }();
            EXPECT_NEAR(vertexWeights.rowBegin(v)[e], raw / rawSum, 1e-5f) << v;
            sum += vertexWeights.rowBegin(v)[e];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
}

TEST(EuclideanNodeCreatorTest, SingleNodeGivesEveryPointWeightOne)
{
    const QVector<QVector3D> nodes{{0, 0, 0}};
    const QVector<QVector3D> points{{1, 0, 0}, {0, 0, 0}, {0, 3, 0}};
    Velm::VCompressedRows<int> vertexNodes;
    Velm::VCompressedRows<float> vertexWeights;
    // Four nodes are asked for but one exists, so the rows shrink to one entry, and distance does
    // not matter: the point 3 away still gets weight 1.
    computeInfluencesEuclidean(treeOver(nodes).get(), nodes, points, 4, vertexNodes, vertexWeights);
    EXPECT_EQ(vertexNodes.items, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(vertexWeights.items, (std::vector<float>{1, 1, 1}));
    // The distance is 5, so (1 - 5 / 10) squared gives 0.25.
    EXPECT_FLOAT_EQ(euclideanWeight(QVector3D(0, 0, 0), QVector3D(3, 4, 0), 10.0f), 0.25f);
    // Beyond dmax the square grows again: (1 - 20 / 10) squared is 1, so the function itself gives
    // no cut-off.
    EXPECT_FLOAT_EQ(euclideanWeight(QVector3D(0, 0, 0), QVector3D(0, 0, 20), 10.0f), 1.0f);
}
