/*
 * Builds the same small fitting problem twice, once with automatically differentiated blocks and
 * once with blocks made from symbolic expressions, and requires both to agree. Counts, variable
 * indices and packed data must match exactly, while residuals and Jacobians are compared at random
 * variables within a rounding tolerance. Further tests cover a problem without pairs and the
 * variable names found in the generated expression trees.
 */
#include "wrapping/PointToPointProblem.h"
#include "wrapping/SymbolicEnergyTerms.h"

#include "optimization/BlockSymbolicExpressionGenerate.h"

#include <gtest/gtest.h>

#include <QRegExp>
#include <QSet>

#include <cmath>
#include <functional>
#include <random>

using Velm::VCompressedRows;

namespace {

// Three nodes in a chain 0 - 1 - 2; five vertices with one, two or three
// influences, vertex 4 with none.
struct Level
{
    QVector<QVector3D> nodes{{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}};
    // Compressed rows: the first list holds row starts, the second the neighbours. Row 1 covers
    // entries 1 and 2, so node 1 links to 0 and 2. The four entries are directed links, and each
    // gives one smoothness block.
    VCompressedRows<int> graph{QVector<int>{0, 1, 3, 4}, QVector<int>{1, 0, 2, 1}};
    QVector<QVector3D> rest{{0, 0.1f, 0}, {0.5f, 0.2f, 0}, {1.5f, -0.1f, 0.1f}, {2, 0.3f, 0}, {9, 9, 9}};
    // Vertex 2 owns entries 3 to 5, nodes 1, 2 and 0, which are not in ascending order. The equal
    // last two starts leave vertex 4 empty. The weights must use the same row starts, as each
    // weight belongs to the node at the same position.
    VCompressedRows<int> vertexNodes{QVector<int>{0, 1, 3, 6, 7, 7}, QVector<int>{0, 0, 1, 1, 2, 0, 2}};
    VCompressedRows<float> vertexWeights{QVector<int>{0, 1, 3, 6, 7, 7},
                                         QVector<float>{1.0f, 0.6f, 0.4f, 0.3f, 0.5f, 0.2f, 1.0f}};
    QVector<int> pairs{1, 4, 2, 0};
    // Targets follow the order of the pairs, not the vertex numbers, so vertex 4 needs an entry
    // even though its pair is skipped.
    QVector<QVector3D> targets{{0.5f, 0.5f, 0}, {}, {2, 0, 1}, {0, 0.2f, -0.1f}};
};

struct Automatic
{
    Wrapping::SmoothBlockType smooth;
    QVector<EmbeddedDeformation::PointToPointBlockType> table;
    QVector<Block::BlockTypeBlock> blocks;
    QVector<double> data;
    EmbeddedDeformation::PointToPointCounts counts;
};

struct Symbolic
{
    // Starts with no expressions and zero counts; the build call fills it in.
    BlockSymbolicExpressionGenerate::BlockTypeSymbolic smooth{{}, {}, 0, 0};
    QVector<BlockSymbolicExpressionGenerate::BlockTypeSymbolic> table;
    QVector<Block::BlockTypeBlock> blocks;
    QVector<double> data;
    EmbeddedDeformation::PointToPointCounts counts;
};

TEST(PointToPointProblemTest, SymbolicBlocksEqualAutomaticBlocks)
{
    const Level l;
    Automatic a;
    // The factors 0.7 and 1.3 differ, so a builder that exchanged them would no longer match the
    // other one.
    a.counts = EmbeddedDeformation::buildPointToPointProblemBlocks(l.graph, l.nodes, l.vertexNodes, l.vertexWeights,
                                                                   l.pairs, l.rest, l.targets, 0.7f, 1.3f, a.smooth,
                                                                   a.table, a.blocks, a.data);
    Symbolic s;
    s.counts = EmbeddedDeformation::buildPointToPointProblemBlocksSymbolic(
        l.graph, l.nodes, l.vertexNodes, l.vertexWeights, l.pairs, l.rest, l.targets, 0.7f, 1.3f, s.smooth, s.table,
        s.blocks, s.data);

    EXPECT_EQ(a.counts.pairBlocks, 3);
    EXPECT_EQ(a.counts.skippedPairs, 1) << "vertex 4 has no node";
    EXPECT_EQ(a.counts.smoothBlocks, 4);
    EXPECT_EQ(s.counts.pairBlocks, 3);
    EXPECT_EQ(s.counts.smoothBlocks, 4);
    ASSERT_EQ(a.table.size(), 3);
    ASSERT_EQ(s.table.size(), 3);
    // Entry 2 of the table serves three nodes: 6 * 3 = 18 variables, and 6 + 4 * 3 = 18 data
    // values for rest, target and a weight with position per node.
    EXPECT_EQ(s.table[2].variableCount(), 18);
    EXPECT_EQ(s.table[2].dataCount(), 18);
    EXPECT_EQ(a.data, s.data);
    // Pair of vertex 1 (two nodes): rest, target, then (w, g) per node.
    EXPECT_EQ(a.data.mid(0, 14),
              (QVector<double>{0.5, double(0.2f), 0, 0.5, 0.5, 0, double(0.6f), 0, 0, 0, double(0.4f), 1, 0, 0}));
    ASSERT_EQ(a.blocks.size(), s.blocks.size());

    // A fixed seed makes a failing block repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-0.4, 0.4);
    for (int b = 0; b < a.blocks.size(); ++b) {
        const Block::BlockTypeBlock& x = a.blocks[b];
        const Block::BlockTypeBlock& y = s.blocks[b];
        EXPECT_EQ(x.indices, y.indices);
        EXPECT_EQ(x.dataOffset, y.dataOffset);
        const int n = x.variableCount();
        const int m = x.residualCount();
        // The buffers below are sized from x alone, so differing counts must end the test before y
        // writes into them.
        ASSERT_EQ(n, y.variableCount());
        ASSERT_EQ(m, y.residualCount());
        std::vector<double> variables(n);
        for (double& v : variables)
            v = value(random);
        std::vector<double> rx(m), ry(m), jx(m * n), jy(m * n);
        x.evaluate(variables.data(), rx.data());
        y.evaluate(variables.data(), ry.data());
        x.evaluateJacobian(variables.data(), jx.data(), 0, n);
        y.evaluateJacobian(variables.data(), jy.data(), 0, n);
        for (int k = 0; k < m; ++k)
            EXPECT_NEAR(rx[k], ry[k], 1e-12) << "block " << b;
        for (int i = 0; i < m * n; ++i)
            EXPECT_NEAR(jx[i], jy[i], 1e-12) << "block " << b << " entry " << i;
    }
}

TEST(PointToPointProblemTest, WithoutPairsOnlySmoothnessIsBuilt)
{
    const Level l;
    Symbolic s;
    s.counts = EmbeddedDeformation::buildPointToPointProblemBlocksSymbolic(l.graph, l.nodes, l.vertexNodes,
                                                                           l.vertexWeights, {}, l.rest, {}, 1.0f, 1.0f,
                                                                           s.smooth, s.table, s.blocks, s.data);
    EXPECT_EQ(s.counts.pairBlocks, 0);
    EXPECT_EQ(s.blocks.size(), 4);
    // Each of the four directed links stores six values, and nothing else is in the data without
    // pairs.
    EXPECT_EQ(s.data.size(), 4 * 6);
    EXPECT_TRUE(EmbeddedDeformation::makePointToPointBlockTypesSymbolic(0, 1.0f).isEmpty());
}

TEST(PointToPointProblemTest, GeneratedTreesUseTheBlockNames)
{
    // Collects every variable name of a tree by printing it and splitting
    // off the operators and constants.
    const auto names = [](const QVector<SymbolicGraph::SymbolicNode*>& roots) {
        QSet<QString> found;
        for (SymbolicGraph::SymbolicNode* root : roots) {
            const QString text = root->toString();
            // Tokens ending in f are taken as constants and dropped, so "var0*2.0f" leaves var0.
            // Names such as per3 or var0der end differently and stay. Other words in the text
            // would stay too, so the checks below ask whether names are contained, not whether the
            // sets are equal.
            for (const QString& token : text.split(QRegExp("[()+*/ -]+"), Qt::SkipEmptyParts))
                if (!token.endsWith('f'))
                    found.insert(token);
        }
        return found;
    };
    EmbeddedDeformation::FittingPointToPointFunctor functor;
    // One node fixes the sizes passed below: 6 variables and 6 + 4 = 10 data values, with 3
    // residuals.
    functor.nodeCount = 1;
    QVector<SymbolicGraph::SymbolicNode*> residuals, derivatives;
    BlockSymbolicExpressionGenerate::generateResidualExpressions(functor, 3, 6, 10, residuals);
    BlockSymbolicExpressionGenerate::generateDerivativeExpressions(functor, 3, 6, 10, derivatives);
    const QSet<QString> residualNames = names(residuals);
    QSet<QString> expected;
    for (int i = 0; i < 6; ++i)
        expected.insert(QString("var%1").arg(i));
    for (int j = 0; j < 10; ++j)
        expected.insert(QString("per%1").arg(j));
    // Every variable and data value has to reach some residual; one that the functor ignored would
    // be absent here.
    for (const QString& name : expected)
        EXPECT_TRUE(residualNames.contains(name)) << name.toStdString();
    for (const QString& name : residualNames)
        EXPECT_FALSE(name.endsWith("der")) << name.toStdString();
    const QSet<QString> derivativeNames = names(derivatives);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(derivativeNames.contains(QString("var%1der").arg(i))) << i;
    // The lists hold raw pointers, so the trees must be released by hand, after the last use of
    // their roots. The checks above are EXPECT, which lets the test run on to this point after a
    // failure.
    BlockSymbolicExpressionGenerate::releaseExpressions(residuals);
    BlockSymbolicExpressionGenerate::releaseExpressions(derivatives);
}

} // namespace
