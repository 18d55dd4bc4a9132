/*
 * Checks how deformation graph levels are built and stored, and the helpers that turn node pairs
 * into rows, find components and refuse unusable bases. A fake creator writes the requested radius
 * into its single node, so the stored result tells which build ended up at which level. A fake
 * callback records its calls as text, which lets one comparison cover both their order and their
 * arguments. The helper tests write their graphs as nested lists and convert them with rows().
 */
#include "wrapping/DeformationGraphLevels.h"

#include "wrapping/AbstractNotifier.h"
#include "wrapping/DeformationGraphCreatorUpdateCallback.h"
#include "wrapping/NodesCreator.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

using namespace DeformationGraphRoutine;

namespace {

// Builds a level whose single node position carries the radius, and reports
// two steps per phase so the forwarding can be checked.
class RecordingCreator : public NodesCreator
{
public:
    void create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier,
                const Velm::CancelToken&) override
    {
        radii.append(radius);
        // True only when both notifiers are null, which is what a build without a callback is
        // expected to pass.
        nullNotifiers.append(nodeNotifier == nullptr && weightNotifier == nullptr);
        nodePositions = {QVector3D(radius, 0, 0)};
        vertexNodes = Velm::VCompressedRows<int>(QVector<int>{1}, 1);
        vertexWeights = Velm::VCompressedRows<float>(QVector<int>{1}, 1);
        vertexWeights.items[0] = 1.0f;
        nodeGraph = Velm::VCompressedRows<int>(QVector<int>{0});
        // The node phase reports before the weight phase. Two steps each, numbered 0 and 1, must
        // come out of the callback as "nodes 0", "nodes 1", then "weights 0", "weights 1".
        for (Notifier::AbstractNotifier* notifier : {nodeNotifier, weightNotifier}) {
            if (!notifier)
                continue;
            notifier->start(2);
            notifier->progress(0);
            notifier->progress(1);
            notifier->finish();
        }
    }

    // One entry per create() call, in build order, so index i of both lists belongs to the same
    // build.
    QVector<float> radii;
    QVector<bool> nullNotifiers;
};

class RecordingCallback : public DeformationGraphCreatorUpdateCallback
{
public:
    void begin(int n) override { calls << QString("begin %1").arg(n); }
    void setLevel(int n) override { calls << QString("level %1").arg(n); }
    void beginNodes(int n) override { calls << QString("beginNodes %1").arg(n); }
    void nodesProgress(int n) override { calls << QString("nodes %1").arg(n); }
    void endNodes() override { calls << "endNodes"; }
    void beginWeights(int n) override { calls << QString("beginWeights %1").arg(n); }
    void weightsProgress(int n) override { calls << QString("weights %1").arg(n); }
    void endWeights() override { calls << "endWeights"; }
    void finish() override { calls << "finish"; }

    QStringList calls;
};

// Parallel arrays filled by the call under test: index i is the same level in each, the coarsest
// at 0.
struct Levels
{
    QVector<QVector<QVector3D>> positions;
    QVector<Velm::VCompressedRows<int>> nodes;
    QVector<Velm::VCompressedRows<float>> weights;
    QVector<Velm::VCompressedRows<int>> graphs;
};

Levels build(NodesCreator& creator, float rMin, float rMax, int n, DeformationGraphCreatorUpdateCallback* callback)
{
    Levels levels;
    // Stale content must be replaced, not appended to.
    levels.positions.append(QVector<QVector3D>(3));
    // The leftover entry shows up in the size checks: with n = 0 positions must end up empty, and
    // would have size 1 if the entry survived.
    createDeformationGraphLevels(creator, rMin, rMax, n, levels.positions, levels.nodes, levels.weights, levels.graphs,
                                 callback);
    return levels;
}

// Offsets start at 0 and gain the running item count after each list, so they are one longer than
// the number of rows. {{2}, {0, 3}, {}, {}} gives offsets 0, 1, 3, 3, 3 and items 2, 0, 3; an
// empty list repeats the previous offset.
Velm::VCompressedRows<int> rows(const QVector<QVector<int>>& lists)
{
    QVector<int> offsets{0};
    QVector<int> items;
    for (const QVector<int>& list : lists) {
        items += list;
        offsets.append(items.size());
    }
    return Velm::VCompressedRows<int>(offsets, items);
}

} // namespace

TEST(DeformationGraphLevelsTest, RadiiRiseFromRMinAndAreStoredCoarsestFirst)
{
    struct Case
    {
        float rMin, rMax;
        int n;
        QVector<float> builtRadii; // in build order, finest first
    };
    // The step is (rMax - rMin) / n: for 0.2 to 5 in three levels it is 1.6, giving 0.2, 1.8 and
    // 3.4, so rMax itself is not reached. Equal bounds repeat one radius, and n = 0 builds
    // nothing.
    const Case cases[] = {
        {0.2f, 5.0f, 1, {0.2f}},
        {0.2f, 5.0f, 3, {0.2f, 1.8f, 3.4f}},
        {0.5f, 0.5f, 3, {0.5f, 0.5f, 0.5f}},
        {0.2f, 5.0f, 0, {}},
    };
    for (const Case& c : cases) {
        RecordingCreator creator;
        const Levels levels = build(creator, c.rMin, c.rMax, c.n, nullptr);
        // These sizes are asserted rather than expected because the loop below indexes by them.
        ASSERT_EQ(creator.radii.size(), c.builtRadii.size());
        ASSERT_EQ(levels.positions.size(), c.n);
        ASSERT_EQ(levels.graphs.size(), c.n);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_NEAR(creator.radii[i], c.builtRadii[i], 1e-6f);
            // Level k holds the radius built at index n - 1 - k.
            EXPECT_EQ(levels.positions[i][0].x(), creator.radii[c.n - 1 - i]);
            // Compared exactly, not within a tolerance: levelRadius must yield the very float the
            // creator was called with.
            EXPECT_EQ(levelRadius(c.rMin, c.rMax, c.n, i), creator.radii[c.n - 1 - i]);
            EXPECT_TRUE(creator.nullNotifiers[i]);
        }
    }
}

TEST(DeformationGraphLevelsTest, CallbackSeesLevelsAndPhasesInOrder)
{
    RecordingCreator creator;
    RecordingCallback callback;
    build(creator, 1.0f, 2.0f, 2, &callback);
    // The callback numbers levels in build order, so its level 0 is the finest one, which is
    // stored last.
    QStringList expected{"begin 2"};
    for (int level = 0; level < 2; ++level) {
        expected << QString("level %1").arg(level) << "beginNodes 2"
                 << "nodes 0"
                 << "nodes 1"
                 << "endNodes"
                 << "beginWeights 2"
                 << "weights 0"
                 << "weights 1"
                 << "endWeights";
    }
    expected << "finish";
    EXPECT_EQ(callback.calls, expected);
    EXPECT_FALSE(creator.nullNotifiers[0]);

    // Without levels the callback still gets its begin and finish, so whatever it opened is closed
    // again.
    RecordingCallback none;
    build(creator, 1.0f, 2.0f, 0, &none);
    EXPECT_EQ(none.calls, (QStringList{"begin 0", "finish"}));
}

TEST(DeformationGraphLevelsTest, NodePairsBecomeAscendingRows)
{
    // The first number of a pair is the row and the second the item. Pairs are directed: (1, 0)
    // puts 0 into row 1 but leaves 1 out of row 0.
    NodePairMap pairs;
    pairs.insert(qMakePair(1, 3), true);
    pairs.insert(qMakePair(0, 2), true);
    pairs.insert(qMakePair(1, 0), true);
    const Velm::VCompressedRows<int> expected = rows({{2}, {0, 3}, {}, {}});
    EXPECT_EQ(nodePairsToRows(pairs, 4), expected);
    // The list form holds (1, 3) twice and out of order, so it has to pass through sortUniquePairs
    // before it can match the map's rows.
    NodePairList list{{1, 3}, {0, 2}, {1, 0}, {1, 3}};
    sortUniquePairs(list);
    EXPECT_EQ(nodePairsToRows(list, 4), expected);
    // The node count alone sets the number of rows, so nodes without pairs still get an empty one.
    EXPECT_EQ(nodePairsToRows(NodePairMap(), 4), rows({{}, {}, {}, {}}));
}

TEST(DeformationGraphLevelsTest, GatherPointsPicksByIndex)
{
    const QVector<QVector3D> points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_TRUE(gatherPoints(points, {}).isEmpty());
    // The order of the indices is kept and a repeated index yields its point again.
    EXPECT_EQ(gatherPoints(points, {2, 0, 2}), (QVector<QVector3D>{{2, 0, 0}, {0, 0, 0}, {2, 0, 0}}));
}

TEST(DeformationGraphLevelsTest, ConnectivityAndComponents)
{
    struct Case
    {
        QVector<QVector<int>> graph;
        bool connected;
        QVector<QVector<int>> components;
    };
    // An empty graph counts as connected and has no components. The last case pins the visiting
    // order too: from node 0 with neighbours 1 and 2 the component reads 0, 2, 1, so another
    // traversal order fails here even if it finds the same nodes.
    const Case cases[] = {
        {{}, true, {}},
        {{{}}, true, {{0}}},
        {{{1}, {0}, {}}, false, {{0, 1}, {2}}},
        {{{2}, {3}, {0}, {1}}, false, {{0, 2}, {1, 3}}},
        {{{1, 2}, {0, 2}, {0, 1}}, true, {{0, 2, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNodeGraphConnected(rows(c.graph)), c.connected);
        EXPECT_EQ(nodeGraphComponents(rows(c.graph)), c.components);
    }
}

TEST(DeformationGraphLevelsTest, VerticesWithoutNodesAreListed)
{
    EXPECT_EQ(verticesWithoutNodes(rows({{0}, {}, {0, 1}, {}})), (QVector<int>{1, 3}));
}

TEST(DeformationGraphLevelsTest, BaseWithoutSizeIsRefused)
{
    const float nan = std::nanf("");
    // An empty base is refused, as are coincident points and a single point, whose extent is zero.
    // One axis with an extent of 0.001 is enough to pass.
    EXPECT_FALSE(checkGraphBase({}).ok);
    EXPECT_TRUE(checkGraphBase({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}).message.contains("zero size"));
    EXPECT_TRUE(checkGraphBase({{1, 2, 3}}).message.contains("zero size"));
    EXPECT_TRUE(checkGraphBase({{0, 0, 0}, {nan, 0, 0}}).message.contains("not finite"));
    EXPECT_TRUE(checkGraphBase({{0, 0, 0}, {0, 0, 1e-3f}}).ok);
}
