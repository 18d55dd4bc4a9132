/*
 * Builds expression trees with overloaded operators and checks how they print, evaluate and share
 * nodes, then checks the block type that evaluates such trees as residuals and Jacobians. The
 * reference for derivatives is automatic differentiation: one generic computation runs through
 * both block types and the results must agree. Nodes are reference counted, so the ownership tests
 * set g_liveNodes to 0, work in an inner scope and expect 0 again after it.
 */
#include "optimization/BlockSymbolicExpressionGenerate.h"
#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/BlockTypeSymbolic.h"
#include "optimization/SymbolicNodeContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace SymbolicGraph;
using BlockSymbolicExpressionGenerate::BlockTypeSymbolic;

namespace {

// Counts live nodes so that leaks and double deletes show.
int g_liveNodes = 0;
// Only these leaves are counted, not the operator nodes above them; a tree that is leaked or freed
// early shows through its leaves. The count changes in the destructor, which is virtual, so
// deletion through a base pointer is seen too.
class CountedVariable : public SymbolicNodeVariable
{
public:
    explicit CountedVariable(const QString& name) : SymbolicNodeVariable(name) { ++g_liveNodes; }
    ~CountedVariable() override { --g_liveNodes; }
};

TEST(SymbolicNodeTest, EvaluatesAndPrintsTheTreeAsBuilt)
{
    const SymbolicNodeContainer x(new SymbolicNodeVariable("x"));
    const SymbolicNodeContainer y(new SymbolicNodeVariable("y"));
    const SymbolicNodeContainer z(new SymbolicNodeVariable("z"));
    const SymbolicNodeContainer sum = (x * x + y * y) + z * z;
    EXPECT_EQ(sum.node->toString(), QString("(((x * x) + (y * y)) + (z * z))"));
    EXPECT_EQ(sum.node->evaluate({{"x", 1.0}, {"y", 2.0}, {"z", 3.0}}), 14.0);
    // A missing name counts as 0; names are case-sensitive.
    EXPECT_EQ(sum.node->evaluate({{"X", 5.0}, {"y", 2.0}}), 4.0);

    const SymbolicNodeContainer one = SymbolicNodeContainer(1.0) * x;
    EXPECT_EQ(one.node->toString(), QString("(1.000000f * x)"));
    EXPECT_EQ(SymbolicNodeContainer(0.1).node->toString(), QString("0.100000f"));
    const SymbolicNodeContainer tiny(1e-9);
    // Printing keeps six decimals and loses this constant, while evaluation uses the stored
    // double.
    EXPECT_EQ(tiny.node->toString(), QString("0.000000f"));
    EXPECT_EQ(tiny.node->evaluate({}), 1e-9);
    EXPECT_EQ(SymbolicNodeContainer(-0.5).node->toString(), QString("-0.500000f"));

    // The missing y counts as 0, and division follows floating-point rules: 1/0 is infinite and
    // 0/0 below is not a number.
    EXPECT_TRUE(std::isinf((x / y).node->evaluate({{"x", 1.0}})));
    EXPECT_TRUE(std::isnan((x / y).node->evaluate({})));
}

TEST(SymbolicNodeTest, NameWithPlaceholderDoesNotTakeTheRightOperandsPlace)
{
    // With one QString::arg call after another, the name "%2" put in first would itself be
    // replaced by the right operand, giving "(b - b)".
    const SymbolicNodeContainer a(new SymbolicNodeVariable("%2"));
    const SymbolicNodeContainer b(new SymbolicNodeVariable("b"));
    EXPECT_EQ((a - b).node->toString(), QString("(%2 - b)"));
}

TEST(SymbolicNodeTest, SharedSubtreesAreCountedAndFreedOnce)
{
    g_liveNodes = 0;
    {
        SymbolicNodeContainer x(new CountedVariable("x"));
        SymbolicNodeContainer square = x * x;
        auto* mul = dynamic_cast<SymbolicNodeMul*>(square.node);
        ASSERT_NE(mul, nullptr);
        EXPECT_EQ(mul->left, mul->right);
        EXPECT_EQ(x.node->referenceCount(), 3); // x and both operands
        x = SymbolicNodeContainer();
        // Both operands are the same node, so one leaf stays alive with two references once x lets
        // go.
        EXPECT_EQ(g_liveNodes, 1);
        EXPECT_EQ(mul->left->referenceCount(), 2);
    }
    EXPECT_EQ(g_liveNodes, 0);
}

TEST(SymbolicNodeTest, SelfAssignmentAndEmptyCopiesAreSafe)
{
    g_liveNodes = 0;
    {
        SymbolicNodeContainer x(new CountedVariable("x"));
        SymbolicNodeContainer& alias = x;
        x = alias; // the only reference: releasing first would delete it
        ASSERT_NE(x.node, nullptr);
        EXPECT_EQ(x.node->referenceCount(), 1);
        EXPECT_EQ(x.node->toString(), QString("x"));
        const SymbolicNodeContainer empty;
        SymbolicNodeContainer copy(empty);
        EXPECT_EQ(copy.node, nullptr);
        x = empty;
        EXPECT_EQ(x.node, nullptr);
        EXPECT_EQ(g_liveNodes, 0);
        // An empty operand (a residual read before it was written) is 0.
        const SymbolicNodeContainer y(new SymbolicNodeVariable("y"));
        EXPECT_EQ((empty + y).node->toString(), QString("(0.000000f + y)"));
        EXPECT_EQ((y * empty).node->evaluate({{"y", 3.0}}), 0.0);
    }
}

// A table of computations written once for any scalar, compared through a
// symbolic block type and an automatic-differentiation block type.
struct Computation
{
    const char* name;
    int residuals, variables, data;
    std::function<void(const double*, const double*, double*)> onDouble;
};

// The constants and data are wrapped in T so that the same text compiles for plain numbers,
// derivative-carrying numbers and tree nodes. With data {0.5, -2} and variables {1.5, -0.25, 2},
// r[0] is -0.375 + 1 - 3.375 = -2.75.
struct Polynomial
{
    template <typename D, typename T>
    void operator()(const D* data, const T* v, T* r) const
    {
        r[0] = (v[0] * v[1] + T(data[0]) * v[2]) - v[0] * v[0] * v[0];
        r[1] = T(data[1]) * (v[1] - T(3.0));
    }
};

// Covers division, including a variable in the denominator. Callers must choose inputs with v[2]
// != v[0], data[1] != 0 and a nonzero sum of the variables; the first denominator is at least 1.
struct Rational
{
    template <typename D, typename T>
    void operator()(const D* data, const T* v, T* r) const
    {
        r[0] = (v[0] + T(data[0])) / (v[1] * v[1] + T(1.0));
        r[1] = T(1.0) / (v[2] - v[0]) - v[1] / T(data[1]);
        r[2] = v[0] * v[1] * v[2] / (v[0] + v[1] + v[2]);
    }
};

// Adapts the generic computations to the autodiff block type's functor form.
template <typename C>
struct AsFunctor
{
    C computation;
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        computation(data, v, r);
    }
};

// Compares m residuals and an m x n Jacobian at one point. The partial range below uses columns 1
// and 2, so n must be at least 3, and data and variables must hold d and n numbers.
template <typename C>
void expectSymbolicMatchesAutoDiff(int m, int n, int d, const std::vector<double>& data,
                                   const std::vector<double>& variables)
{
    QVector<SymbolicNode*> residualTrees, derivativeTrees;
    BlockSymbolicExpressionGenerate::generateResidualExpressions(C(), m, n, d, residualTrees);
    BlockSymbolicExpressionGenerate::generateDerivativeExpressions(C(), m, n, d, derivativeTrees);
    BlockTypeSymbolic symbolic(residualTrees, derivativeTrees, n, d);
    // The lists give up their references before evaluation, so the block type must hold its own.
    BlockSymbolicExpressionGenerate::releaseExpressions(residualTrees);
    BlockSymbolicExpressionGenerate::releaseExpressions(derivativeTrees);
    Block::BlockTypeAutoDiff<AsFunctor<C>> automatic(AsFunctor<C>{}, m, n, d);

    // The Jacobians start at -7 so that an entry left unwritten does not pass for a computed zero.
    std::vector<double> rs(m), ra(m), js(m * n, -7.0), ja(m * n, -7.0);
    symbolic.evaluate(data.data(), variables.data(), rs.data());
    automatic.evaluate(data.data(), variables.data(), ra.data());
    for (int k = 0; k < m; ++k)
        EXPECT_DOUBLE_EQ(rs[k], ra[k]) << "residual " << k;
    symbolic.evaluateJacobian(data.data(), variables.data(), js.data(), 0, n);
    automatic.evaluateJacobian(data.data(), variables.data(), ja.data(), 0, n);
    // The two methods round in different orders, so the tolerance is relative for large entries
    // and absolute near zero.
    for (int i = 0; i < m * n; ++i)
        EXPECT_NEAR(js[i], ja[i], 1e-12 * (1.0 + std::fabs(ja[i]))) << "entry " << i;

    // A column range lands at offset (c - first); nothing is written outside.
    std::vector<double> partial(m * n, -7.0);
    // The end column is exclusive: columns 1 and 2 land in places 0 and 1 of each row. Rows stay n
    // apart, so place 2 must keep its -7.
    symbolic.evaluateJacobian(data.data(), variables.data(), partial.data(), 1, 3);
    for (int k = 0; k < m; ++k) {
        EXPECT_NEAR(partial[k * n], ja[1 + k * n], 1e-12 * (1.0 + std::fabs(ja[1 + k * n])));
        EXPECT_NEAR(partial[1 + k * n], ja[2 + k * n], 1e-12 * (1.0 + std::fabs(ja[2 + k * n])));
        EXPECT_EQ(partial[2 + k * n], -7.0);
    }
    std::vector<double> none(m * n, -7.0);
    // An empty range writes nothing.
    symbolic.evaluateJacobian(data.data(), variables.data(), none.data(), 2, 2);
    EXPECT_EQ(none, std::vector<double>(m * n, -7.0));
}

TEST(BlockTypeSymbolicTest, DerivativesEqualAutomaticOnes)
{
    expectSymbolicMatchesAutoDiff<Polynomial>(2, 3, 2, {0.5, -2.0}, {1.5, -0.25, 2.0});
    expectSymbolicMatchesAutoDiff<Polynomial>(2, 3, 2, {0.0, 1.0}, {0.0, 0.0, 0.0});
    // The denominators v[2] - v[0] are -2.5 here and -1 below, and the variable sums are -0.2 and
    // 3.5, so no division is by zero.
    expectSymbolicMatchesAutoDiff<Rational>(3, 3, 2, {0.5, 4.0}, {0.3, 1.7, -2.2});
    expectSymbolicMatchesAutoDiff<Rational>(3, 3, 2, {-1.0, 0.25}, {2.0, 0.5, 1.0});
}

TEST(BlockTypeSymbolicTest, CopiesShareTreesAndTheLastHolderFreesThem)
{
    g_liveNodes = 0;
    {
        SymbolicNodeContainer v(new CountedVariable("var0"));
        // The derivative tree is multiplied by this seed, which must evaluate to 1 for the column
        // asked for: (3 + 3) * 1 = 6 below.
        SymbolicNodeContainer seed(new CountedVariable("var0der"));
        SymbolicNodeContainer square = v * v;
        SymbolicNodeContainer derivative = (v + v) * seed;
        auto first = std::make_unique<BlockTypeSymbolic>(QVector<SymbolicNode*>{square.node},
                                                         QVector<SymbolicNode*>{derivative.node}, 1, 0);
        BlockTypeSymbolic second(*first);
        BlockTypeSymbolic& alias = second;
        second = alias; // self-assignment keeps the trees alive
        second = *first;
        // Drops the test's own references, leaving the trees to the two block types; the reset
        // then leaves them to the copy.
        v = square = derivative = seed = SymbolicNodeContainer();
        first.reset();
        EXPECT_EQ(g_liveNodes, 2) << "the copy alone keeps the trees";
        double x = 3.0, r = 0.0, j = 0.0;
        second.evaluate(nullptr, &x, &r);
        second.evaluateJacobian(nullptr, &x, &j, 0, 1);
        EXPECT_EQ(r, 9.0);
        EXPECT_EQ(j, 6.0);
    }
    EXPECT_EQ(g_liveNodes, 0);
}

} // namespace
