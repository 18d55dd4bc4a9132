/*
 * Assembles a small mesh fitting problem and checks how its blocks and their data are laid out,
 * then what they compute. Control point blocks come first, then closest point pairs, then
 * smoothness links, all sharing one data array through offsets. Residuals are compared with values
 * worked out by hand at rest, and the fast Jacobians with those of full automatic differentiation.
 * The remaining tests cover absent control points, control points without nodes, and cancellation.
 */
#include "wrapping/ProblemAssembly.h"
#include "optimization/ProblemBlockType.h"
#include "services/threads/CancelToken.h"

#include <gtest/gtest.h>
#include <random>

using Velm::VCompressedRows;

namespace {

// Three nodes in a chain 0 - 1 - 2; five vertices, vertex 4 without nodes.
struct Level
{
    QVector<QVector3D> nodes{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    VCompressedRows<int> graph{QVector<int>{0, 1, 3, 4}, QVector<int>{1, 0, 2, 1}};
    QVector<QVector3D> rest{{0, 0.1f, 0}, {0.5f, 0.2f, 0}, {1.5f, -0.1f, 0.1f}, {2, 0.3f, 0}, {9, 9, 9}};
    // Row starts followed by node numbers: vertex 1 has nodes 0 and 1, vertex 2 has 1 and 2, and
    // vertex 4 has an empty row. The longest row is 2, which sets the size of the pair type table.
    VCompressedRows<int> vertexNodes{QVector<int>{0, 1, 3, 5, 6, 6}, QVector<int>{0, 0, 1, 1, 2, 2}};
    VCompressedRows<float> vertexWeights{QVector<int>{0, 1, 3, 5, 6, 6},
                                         QVector<float>{1.0f, 0.6f, 0.4f, 0.3f, 0.7f, 1.0f}};
};

// Holds everything one build writes. The blocks keep the addresses of smooth and of elements in
// closest and control, so those members must outlive the blocks and the tables must not be
// reallocated after the build.
struct Built
{
    Wrapping::SmoothBlockType smooth = Wrapping::makeSmoothBlockType(1.0f);
    QVector<Wrapping::PointToPointPointToPlaneBlockType> closest;
    QVector<Wrapping::PointOnTriangleBlockType> control;
    QVector<Block::BlockTypeBlock> blocks;
    QVector<double> data;
    Wrapping::AssemblyCounts counts;
};

// Control point on the triangle (0, 1, 2) with weights (0.2, 0.3, 0.5); pairs
// of vertices 1, 4 and 3.
void build(const Level& level, Built& out, const QVector<int>& corners = {0, 1, 2})
{
    // Corners come in threes, with one weight per corner and one target per triangle. Without
    // corners, the weights and targets are passed empty as well, so that the sizes still fit.
    const QVector<float> cornerWeights{0.2f, 0.3f, 0.5f};
    const QVector<QVector3D> targets{QVector3D(0.5f, 1.0f, 0.0f)};
    // The factor 0.5 scales the point residuals, 2.0 the plane residual and 10.0 the control
    // residuals. Targets and normals follow the order of the pairs 1, 4, 3, so vertex 3 uses the
    // third of each.
    out.counts = Wrapping::buildProblemBlocks(
        level.graph, level.nodes, level.vertexNodes, level.vertexWeights, {1, 4, 3}, level.rest,
        {QVector3D(0.5f, 0.5f, 0.0f), QVector3D(), QVector3D(2, 0, 1)},
        {QVector3D(0, 0, 1), QVector3D(0, 0, 1), QVector3D(0, 1, 0)}, corners,
        corners.isEmpty() ? QVector<float>() : cornerWeights, corners.isEmpty() ? QVector<QVector3D>() : targets, 0.5f,
        2.0f, 0.25f, 10.0f, out.smooth, out.closest, out.control, out.blocks, out.data);
}

} // namespace

TEST(ProblemAssembly, BlocksComeInControlPairSmoothOrderWithTheirLayouts)
{
    Level level;
    Built b;
    b.data = {7, 7, 7}; // values already present stay, offsets start after them
    build(level, b);
    EXPECT_EQ(b.counts.controlPointBlocks, 1);
    EXPECT_EQ(b.counts.closestPointBlocks, 2);
    EXPECT_EQ(b.counts.skippedPairs, 1); // vertex 4 has no node
    EXPECT_EQ(b.counts.smoothBlocks, 4);
    ASSERT_EQ(b.blocks.size(), 1 + 2 + 4);
    EXPECT_EQ(b.data.mid(0, 3), (QVector<double>{7, 7, 7}));

    // Control point: corners 0, 1, 2 reach nodes {0, 1, 2}, ascending.
    const Block::BlockTypeBlock& control = b.blocks[0];
    EXPECT_EQ(control.dataOffset, 3);
    // Node n owns variables 6n to 6n + 5, so three nodes cover 0 to 17.
    EXPECT_EQ(control.indices, OptimizationFramework::makeIndexRange(0, 18));
    ASSERT_EQ(b.control.size(), 3);
    // Tables are indexed by node count minus one, so three nodes use entry 2.
    EXPECT_EQ(control.blockType, &b.control[2]);
    // Twelve values come before the node records. Each record then takes six: alpha, beta, gamma
    // and the node position. Node 1 therefore starts at 12 + 6 = 18, with its position at 21.
    const double* cd = b.data.constData() + control.dataOffset;
    // Node 0: alpha = 0.2 * 1, beta = 0.3 * 0.6, gamma = 0.5 * 0 (corner 2 lacks node 0).
    EXPECT_EQ(cd[12], double(0.2f * 1.0f));
    EXPECT_EQ(cd[13], double(0.3f * 0.6f));
    EXPECT_EQ(cd[14], 0.0);
    // Node 1: alpha 0, beta = 0.3 * 0.4, gamma = 0.5 * 0.3.
    EXPECT_EQ(cd[18], 0.0);
    EXPECT_EQ(cd[19], double(0.3f * 0.4f));
    EXPECT_EQ(cd[20], double(0.5f * 0.3f));
    EXPECT_EQ(cd[21], 1.0); // g_1.x
    // Node 2 reaches corner 2 only: gamma = 0.5 * 0.7.
    EXPECT_EQ(cd[24], 0.0);
    EXPECT_EQ(cd[25], 0.0);
    EXPECT_EQ(cd[26], double(0.5f * 0.7f));

    // Pair of vertex 1 (two nodes) then of vertex 3 (one node).
    EXPECT_EQ(b.blocks[1].blockType, &b.closest[1]);
    // The control block takes 12 + 6 * 3 = 30 values after the three already present.
    EXPECT_EQ(b.blocks[1].dataOffset, 3 + 30);
    EXPECT_EQ(b.blocks[2].blockType, &b.closest[0]);
    EXPECT_EQ(b.blocks[2].indices, (QVector<int>{12, 13, 14, 15, 16, 17}));
    ASSERT_EQ(b.closest.size(), 2); // longest row of the whole mesh

    // Smoothness: links 0->1, 1->0, 1->2, 2->1, each six data values apart.
    const int firstSmooth = b.blocks[3].dataOffset;
    // The pairs take 9 + 4 * 2 = 17 and 9 + 4 = 13 values, so the first smoothness block starts at
    // 33 + 17 + 13 = 63 and the array ends at 87.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(b.blocks[3 + s].dataOffset, firstSmooth + 6 * s);
        EXPECT_EQ(b.blocks[3 + s].blockType, &b.smooth);
    }
    // This is link 1->2: all six variables of node 1, but only the first three of node 2.
    EXPECT_EQ(b.blocks[5].indices, (QVector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(b.data.size(), firstSmooth + 24);
}

TEST(ProblemAssembly, ResidualsAtRestAreWeightedOffsets)
{
    Level level;
    Built b;
    build(level, b);
    OptimizationFramework::ProblemBlockType problem(b.blocks);
    // A control point gives 3 residuals, a pair 3 for the point and 1 for the plane, and each of
    // the four links 3, so there are 23.
    ASSERT_EQ(problem.residualCount(), 3 + 4 + 4 + 12);
    // All variables at zero mean no deformation. As the weights of each vertex used here sum to
    // one, its fitted position is then its rest position.
    QVector<double> zero(18, 0.0), r(problem.residualCount());
    // Each block writes only its own residuals, so the offset has to advance by that block's
    // count, which differs between kinds.
    int offset = 0;
    for (int i = 0; i < problem.blockCount(); ++i) {
        problem.evaluateBlock(i, zero.constData(), r.data() + offset);
        offset += problem.blockResidualCount(i);
    }
    // Control: 10 * (0.2 p0 + 0.3 p1 + 0.5 p2 - q).
    const QVector3D expected =
        0.2f * level.rest[0] + 0.3f * level.rest[1] + 0.5f * level.rest[2] - QVector3D(0.5f, 1, 0);
    // The expected offset is (0.4, -0.97, 0.05), so the residuals are about 4, -9.7 and 0.5.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r[c], 10.0 * expected[c], 1e-6);
    // Pair of vertex 1: 0.5 * (p - q), then 2 * n.(p - q).
    EXPECT_NEAR(r[3], 0.5 * (0.5 - 0.5), 1e-7);
    EXPECT_NEAR(r[4], 0.5 * (0.2 - 0.5), 1e-7);
    // The normal is z and both points have z = 0, so the gap of -0.3 in y does not count.
    EXPECT_NEAR(r[6], 2.0 * 0.0, 1e-7);
    // Pair of vertex 3: plane residual along y.
    EXPECT_NEAR(r[10], 2.0 * 0.3, 1e-7);
    // Entries 11 to 22 belong to the smoothness links, which cost nothing while no node has moved.
    for (int i = 11; i < r.size(); ++i)
        EXPECT_NEAR(r[i], 0.0, 1e-12);
}

TEST(ProblemAssembly, NodeSeparableJacobianEqualsFullDualNumberJacobian)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uni(-0.8, 0.8);
    for (int k : {1, 2, 5}) {
        // For k = 2 these are 17 pair values, 24 control values and 12 variables.
        std::vector<double> pairData(9 + 4 * k), controlData(12 + 6 * k), vars(6 * k);
        for (double& x : pairData)
            x = uni(rng);
        for (double& x : controlData)
            x = uni(rng);
        for (double& x : vars)
            x = uni(rng);
        // The table is a temporary, so the chosen type is copied out of it; entry k - 1 serves k
        // nodes.
        auto separablePair = Wrapping::makePointToPointPointToPlaneBlockTypes(k, 0.1f, 1.0f)[k - 1];
        auto separableControl = Wrapping::makePointOnTriangleBlockTypes(k, 10.0f)[k - 1];
        // The reference uses the same functor with the same weights, so only the way of
        // differentiating can make a difference.
        Block::BlockTypeAutoDiff<Wrapping::FittingPointToPointPointToPlaneFunctor> fullPair(separablePair.functor, 4,
                                                                                            6 * k, 9 + 4 * k);
        Block::BlockTypeAutoDiff<Wrapping::FittingPointToPointOnTriangleFunctor> fullControl(separableControl.functor,
                                                                                             3, 6 * k, 12 + 6 * k);
        // Sized for four residuals, the largest block here. The blocks with three or one residual
        // use only the front part.
        std::vector<double> a(4 * 6 * k), b(4 * 6 * k);
        separablePair.evaluateJacobian(pairData.data(), vars.data(), a.data(), 0, 6 * k);
        fullPair.evaluateJacobian(pairData.data(), vars.data(), b.data(), 0, 6 * k);
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 1e-13) << "pair k=" << k << " entry " << i;
        // Both buffers start from the same marker, so a column outside the requested range that
        // only one side writes shows up as a difference.
        std::fill(a.begin(), a.end(), -1.0);
        std::fill(b.begin(), b.end(), -1.0);
        // A column range in the middle, as the solver may ask for.
        const int first = std::min(3, 6 * k - 1), end = 6 * k;
        // The range starts at column 3, halfway through the six columns of node 0. This holds for
        // every k here, as k = 1 gives min(3, 5) = 3.
        separableControl.evaluateJacobian(controlData.data(), vars.data(), a.data(), first, end);
        fullControl.evaluateJacobian(controlData.data(), vars.data(), b.data(), first, end);
        for (int i = 0; i < 3 * 6 * k; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-13) << "control k=" << k << " entry " << i;

        // The plain point-to-point and point-to-plane tables share the scheme.
        auto separablePlane = EmbeddedDeformation::makePointToPlaneBlockTypes(k, 2.0f)[k - 1];
        Block::BlockTypeAutoDiff<EmbeddedDeformation::FittingPointToPlaneFunctor> fullPlane(separablePlane.functor, 1,
                                                                                            6 * k, 9 + 4 * k);
        separablePlane.evaluateJacobian(pairData.data(), vars.data(), a.data(), 0, 6 * k);
        fullPlane.evaluateJacobian(pairData.data(), vars.data(), b.data(), 0, 6 * k);
        for (int i = 0; i < 6 * k; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-13) << "plane k=" << k << " entry " << i;
        auto separablePoint = EmbeddedDeformation::makePointToPointBlockTypes(k, 0.5f)[k - 1];
        EXPECT_EQ(separablePoint.dataCount(), 6 + 4 * k);
        Block::BlockTypeAutoDiff<EmbeddedDeformation::FittingPointToPointFunctor> fullPoint(separablePoint.functor, 3,
                                                                                            6 * k, 6 + 4 * k);
        // Point blocks have no normal and need three values fewer. Skipping three leaves exactly 6
        // + 4k, so the read ends with the array; the values are random, so it does not matter
        // which ones are dropped.
        separablePoint.evaluateJacobian(pairData.data() + 3, vars.data(), a.data(), 0, 6 * k);
        fullPoint.evaluateJacobian(pairData.data() + 3, vars.data(), b.data(), 0, 6 * k);
        for (int i = 0; i < 3 * 6 * k; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-13) << "point k=" << k << " entry " << i;
    }
}

TEST(ProblemAssembly, SmoothJacobianEqualsFullDualNumberJacobian)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> uni(-0.8, 0.8);
    std::vector<double> data(6), vars(9);
    for (double& x : data)
        x = uni(rng);
    for (double& x : vars)
        x = uni(rng);
    Wrapping::SmoothBlockType fast = Wrapping::makeSmoothBlockType(0.35f);
    Block::BlockTypeAutoDiff<EmbeddedDeformation::SmoothFunctor> full(fast.functor, 3, 9, 6);
    // The full width, a range that cuts into both nodes' variables, and a single column.
    for (const auto& range : {std::pair<int, int>(0, 9), std::pair<int, int>(2, 7), std::pair<int, int>(4, 5)}) {
        std::vector<double> a(27, -1.0), b(27, -1.0);
        fast.evaluateJacobian(data.data(), vars.data(), a.data(), range.first, range.second);
        full.evaluateJacobian(data.data(), vars.data(), b.data(), range.first, range.second);
        // Compared without a tolerance: the fast version must give exactly the same numbers, and
        // leave the same -1 entries alone.
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(a[i], b[i]) << "columns " << range.first << ".." << range.second << " entry " << i;
    }
}

TEST(ProblemAssembly, NoControlPointsGiveEmptyTableAndNoControlBlocks)
{
    Level level;
    Built b;
    build(level, b, {});
    EXPECT_TRUE(b.control.isEmpty());
    EXPECT_EQ(b.counts.controlPointBlocks, 0);
    EXPECT_EQ(b.blocks.size(), 2 + 4);
    // The two helpers answer differently for empty input: the longest row of no rows is -1, while
    // no triangles give 0 nodes.
    EXPECT_EQ(Wrapping::maxRowLength(VCompressedRows<int>()), -1);
    EXPECT_EQ(Wrapping::maxNodesPerTriangle(level.vertexNodes, {}), 0);
}

TEST(ProblemAssembly, ControlPointWithoutNodesIsSkipped)
{
    Level level;
    Built b;
    // All three corners are vertex 4, so the triangle reaches no node. It is counted as skipped
    // and adds no block, while pairs and smoothness are built as usual.
    build(level, b, {4, 4, 4});
    EXPECT_EQ(b.counts.controlPointBlocks, 0);
    EXPECT_EQ(b.counts.skippedControlPoints, 1);
    EXPECT_EQ(b.blocks.size(), 2 + 4);
}

// A level's smoothness blocks (seconds on a fine level) are not made under a
// cancel that reads true: the list that a cancelled level never uses stays empty.
TEST(ProblemAssembly, SmoothnessBlocksUnderACancelAreNotMade)
{
    const Level level;
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
        // Token and result are new in each pass, so the cancelled pass starts with an empty list
        // and its zero cannot be confused with blocks left from before.
        Velm::CancelToken cancel;
        if (cancelled)
            cancel.cancel();
        Wrapping::SmoothnessBlocks smoothness;
        Wrapping::buildSmoothnessBlocks(level.graph, level.nodes, 1.0f, smoothness, cancel);
        EXPECT_EQ(smoothness.blockCount(), cancelled ? 0 : 4); // one per directed link
    }
}
