/*
 * Exercises automatically differentiated residual blocks, alone and gathered into a problem. A
 * functor is wrapped in a BlockTypeAutoDiff; a BlockTypeBlock ties it to a data vector, an offset
 * into that vector and the indices of its variables; ProblemBlockType joins the blocks. The first
 * tests compare one block's dense Jacobian with central differences or known coefficients. Later
 * ones check index validation, counts, the residual layout and the sparse Jacobian, whose row and
 * column structure the caller supplies. Blocks are built from the addresses of the wrapped type
 * and the data, so both are declared before the problem.
 */
#include "optimization/ProblemBlockType.h"
#include "optimization/BlockTypeAutoDiff.h"
#include "optimization/HessianPattern.h"
#include "optimization/ProblemEvaluation.h"
#include "tests/support/DeformationTestProblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

using Block::BlockTypeAutoDiff;
using Block::BlockTypeBlock;
using OptimizationFramework::ProblemBlockType;

namespace {

// r = (x0 * x1 + data0, x1 - x2 * data1, ...): small, hand-differentiable.
struct ProductFunctor
{
    // T is double when plain residuals are wanted and a dual type for derivatives, so constants
    // from data are converted to T before they meet a variable.
    template <typename T>
    void operator()(const double* data, const T* v, T* r) const
    {
        r[0] = v[0] * v[1] + T(data[0]);
        r[1] = v[1] - v[2] * T(data[1]);
    }
};

// The coefficient of variable c in residual k is 10k + c + 1, so a Jacobian value names its own
// place: 13 can only be row 1, column 2. This stays unambiguous up to ten variables.
struct LinearFunctor
{
    int residuals;
    int variables;
    template <typename T>
    void operator()(const double*, const T* v, T* r) const
    {
        for (int k = 0; k < residuals; ++k) {
            // Set before the inner loop so that a functor with zero variables still writes a
            // defined residual.
            r[k] = T(0.0);
            for (int c = 0; c < variables; ++c)
                r[k] = r[k] + T(double(10 * k + c + 1)) * v[c];
        }
    }
};

// Checks the full column range at five random points. The generator is taken by reference, so
// successive calls continue one sequence and test different points.
template <typename BlockType>
void expectJacobianMatchesCentralDifferences(BlockType& type, const QVector<double>& data, std::mt19937& rng)
{
    const int n = type.variableCount(), m = type.residualCount();
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    for (int trial = 0; trial < 5; ++trial) {
        std::vector<double> x(static_cast<size_t>(n));
        for (double& value : x)
            value = u(rng);
        // Row-major with one row per residual: the derivative of residual k by variable c sits at
        // c + k * n.
        std::vector<double> jac(static_cast<size_t>(n * m));
        type.evaluateJacobian(data.constData(), x.data(), jac.data(), 0, n);
        // The central difference has a truncation error of order h squared, about 1e-12, and a
        // rounding error near 1e-16 / 1e-6 = 1e-10 for values around one; both stay well under the
        // 1e-7 tolerance.
        const double h = 1e-6;
        std::vector<double> rp(static_cast<size_t>(m)), rm(static_cast<size_t>(m));
        for (int c = 0; c < n; ++c) {
            // Fresh copies for each column keep the other variables at the base point, so only
            // variable c is displaced.
            std::vector<double> xp = x, xm = x;
            xp[size_t(c)] += h;
            xm[size_t(c)] -= h;
            type.evaluate(data.constData(), xp.data(), rp.data());
            type.evaluate(data.constData(), xm.data(), rm.data());
            for (int k = 0; k < m; ++k)
                EXPECT_NEAR(jac[size_t(c + k * n)], (rp[size_t(k)] - rm[size_t(k)]) / (2 * h), 1e-7)
                    << "column " << c << " residual " << k;
        }
    }
}

QVector<double> randomData(int count, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    QVector<double> data(count);
    for (double& value : data)
        value = u(rng);
    return data;
}

TEST(BlockTypeAutoDiffTest, JacobianMatchesCentralDifferencesForEveryFunctorShape)
{
    std::mt19937 rng(11);
    // The constructor takes the functor, then the counts of residuals, variables and data values.
    // Nine variables are one more than a run of eight columns, which forces a partial run.
    BlockTypeAutoDiff<OrlimTest::SmoothTestFunctor> smooth({0.7f}, 3, 9, 6);
    expectJacobianMatchesCentralDifferences(smooth, randomData(6, rng), rng);
    // These give 6, 24 and 48 variables: less than one run of eight columns, then three and six
    // whole runs.
    for (int influences : {1, 4, 8}) {
        BlockTypeAutoDiff<OrlimTest::FittingTestFunctor> fitting({influences, 1.3f}, 3, 6 * influences,
                                                                 4 * influences + 6);
        expectJacobianMatchesCentralDifferences(fitting, randomData(4 * influences + 6, rng), rng);
    }
}

TEST(BlockTypeAutoDiffTest, ColumnRangeUsesFullRowStrideAndWritesNothingElse)
{
    LinearFunctor f{2, 6};
    BlockTypeAutoDiff<LinearFunctor> type(f, 2, 6, 0);
    // Zeros suffice as the point, because a linear functor's derivatives are its coefficients
    // wherever it is evaluated.
    const double x[6] = {0, 0, 0, 0, 0, 0};
    double jac[12];
    // The marker value shows whether an entry outside the requested columns gets written.
    for (double& v : jac)
        v = -99.0;
    // The range is half open, so columns 2 and 3 are asked for. They are stored from the start of
    // each row, not at their own column, while rows stay 6 apart: residual 1 puts 13 in jac[6] and
    // 14 in jac[7].
    type.evaluateJacobian(nullptr, x, jac, 2, 4);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(jac[6 * k], 10 * k + 3);     // column 2
        EXPECT_EQ(jac[6 * k + 1], 10 * k + 4); // column 3
        for (int i = 2; i < 6; ++i)
            EXPECT_EQ(jac[6 * k + i], -99.0);
    }
    double again[12];
    // The array starts uninitialised, so only entries that this call writes may be compared below.
    type.evaluateJacobian(nullptr, x, again, 2, 4);
    EXPECT_EQ(again[0], jac[0]);
    EXPECT_EQ(again[7], jac[7]);
    type.evaluateJacobian(nullptr, x, again, 4, 4); // empty range: nothing written
    EXPECT_EQ(again[0], jac[0]);
}

TEST(ProblemBlockTypeTest, RefusesRepeatedIndexInOneBlock)
{
    BlockTypeAutoDiff<ProductFunctor> type({}, 2, 3, 2);
    const QVector<double> data{0.0, 0.0};
    // Stays null if the constructor accepts the indices, and the assertion after the handler then
    // ends the test.
    const char* message = nullptr;
    try {
        ProblemBlockType problem({BlockTypeBlock(&type, &data, 0, {3, 1, 3})});
    } catch (const char* text) {
        message = text;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "You should use only unique var indices in one block.");
    EXPECT_NO_THROW(ProblemBlockType({BlockTypeBlock(&type, &data, 0, {3, 1, 2})}));
    EXPECT_TRUE(ProblemBlockType::hasUniqueIndices({}));
    // Short and long lists, the repeat first, last or far apart.
    QVector<int> many = OptimizationFramework::makeIndexRange(0, 100);
    EXPECT_TRUE(ProblemBlockType::hasUniqueIndices(many));
    for (const auto& repeat : {std::make_pair(0, 1), std::make_pair(98, 99), std::make_pair(3, 90)}) {
        for (int size : {10, 100}) {
            QVector<int> indices = many.mid(0, size);
            // Clamping fits the pair into the shorter list while keeping a below b, so a repeat is
            // really made: with size 10, (98, 99) becomes (8, 9) and (3, 90) becomes (3, 9).
            const int a = std::min(repeat.first, size - 2), b = std::min(repeat.second, size - 1);
            indices[b] = indices[a];
            EXPECT_FALSE(ProblemBlockType::hasUniqueIndices(indices)) << size << " " << a << " " << b;
        }
    }
}

TEST(ProblemBlockTypeTest, CountsFollowTheBlocks)
{
    ProblemBlockType empty({});
    EXPECT_EQ(empty.blockCount(), 0);
    EXPECT_EQ(empty.residualCount(), 0);
    EXPECT_EQ(empty.variableCount(), 0);

    BlockTypeAutoDiff<LinearFunctor> two({3, 2}, 3, 2, 0);
    BlockTypeAutoDiff<LinearFunctor> one({4, 1}, 4, 1, 0);
    // A block without variables still contributes its residual, but no index to the variable
    // count.
    BlockTypeAutoDiff<LinearFunctor> none({1, 0}, 1, 0, 0);
    const QVector<double> data;
    ProblemBlockType problem({BlockTypeBlock(&two, &data, 0, {0, 5}), BlockTypeBlock(&one, &data, 0, {2}),
                              BlockTypeBlock(&none, &data, 0, {})});
    // The count is the largest index used plus one, here 5 + 1, although only variables 0, 2 and 5
    // are named. Residuals add up over the blocks: 3 + 4 + 1 = 8.
    EXPECT_EQ(problem.variableCount(), 6);
    EXPECT_EQ(problem.residualCount(), 8);
    EXPECT_EQ(problem.blockTypes().size(), 3);
    EXPECT_EQ(OptimizationFramework::makeIndexRange(2, 5), QVector<int>({2, 3, 4}));
    EXPECT_TRUE(OptimizationFramework::makeIndexRange(5, 5).isEmpty());
}

TEST(ProblemBlockTypeTest, ResidualsLandBackToBackWithGatheredVariables)
{
    BlockTypeAutoDiff<LinearFunctor> three({3, 1}, 3, 1, 0);
    BlockTypeAutoDiff<ProductFunctor> product({}, 2, 3, 2);
    const QVector<double> data{9.0, 0.5, 4.0, 2.0};
    // The product block's offset 2 makes its functor see 4.0 and 2.0 as data[0] and data[1]. Its
    // index list sets the order of its variables, so v0 is x3, v1 is x0 and v2 is x2.
    ProblemBlockType problem({BlockTypeBlock(&three, &data, 0, {1}), BlockTypeBlock(&product, &data, 2, {3, 0, 2})});
    const double x[4] = {5.0, 2.0, 7.0, 3.0};
    double r[5];
    OptimizationFramework::computeProblemResiduals(x, r, &problem);
    // The first block reads x1 = 2 and scales it by 1, 11 and 21. The second block's residuals
    // follow directly after these three.
    EXPECT_EQ(r[0], 2.0);
    EXPECT_EQ(r[1], 22.0);
    EXPECT_EQ(r[2], 42.0);
    EXPECT_EQ(r[3], 3.0 * 5.0 + 4.0); // x3 * x0 + data[2]
    EXPECT_EQ(r[4], 5.0 - 7.0 * 2.0); // x0 - x2 * data[3]
}

// One product block over the variables 7, 2, 5 (v0, v1, v2 = 3, 4, 6).
struct ScatteredProductBlock
{
    // Member order matters: problem is initialised from the addresses of product and data, so it
    // has to come after them.
    BlockTypeAutoDiff<ProductFunctor> product{{}, 2, 3, 2};
    const QVector<double> data{0.0, 2.0};
    ProblemBlockType problem{{BlockTypeBlock(&product, &data, 0, {7, 2, 5})}};
    double x[8] = {0.0, 0.0, 4.0, 0.0, 0.0, 6.0, 0.0, 3.0};
};

TEST(ProblemBlockTypeTest, SparseJacobianMapsStoredColumnsToBlockVariables)
{
    ScatteredProductBlock block;
    const int rowPointers[3] = {0, 3, 6};
    // Columns ascend within each row, whereas the block lists its variables as 7, 2, 5. Row 0 is
    // (4, 3, 0) in block order and must be stored as (3, 0, 4).
    const int columns[6] = {2, 5, 7, 2, 5, 7};
    double values[6];
    assembleSparseJacobian(&block.problem, block.x, rowPointers, columns, values);
    // r0 = v0 v1: d/dx2 = v0, d/dx5 = 0, d/dx7 = v1; r1 = v1 - 2 v2.
    EXPECT_EQ(values[0], 3.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], 4.0);
    EXPECT_EQ(values[3], 1.0);
    EXPECT_EQ(values[4], -2.0);
    EXPECT_EQ(values[5], 0.0);
}

// The eight-columns-per-run Jacobian must equal one DualNumber run per
// column exactly, for every column range.
TEST(BlockTypeAutoDiffTest, ChunkedColumnsEqualSingleColumnDualRuns)
{
    std::mt19937 rng(23);
    const OrlimTest::FittingTestFunctor functor{5, 0.9f};
    BlockTypeAutoDiff<OrlimTest::FittingTestFunctor> type(functor, 3, 30, 26);
    const QVector<double> data = randomData(26, rng);
    const QVector<double> x = randomData(30, rng);
    // Ranges whose last run is eight, two, four and three columns wide.
    for (const auto& range : {std::make_pair(0, 30), std::make_pair(3, 20), std::make_pair(7, 8), std::make_pair(0, 12),
                              std::make_pair(22, 25)}) {
        // Three rows of 30 entries: the row stride stays at the full variable count even for a
        // range of one column.
        std::vector<double> jac(90, -1.0);
        type.evaluateJacobian(data.constData(), x.constData(), jac.data(), range.first, range.second);
        for (int c = range.first; c < range.second; ++c) {
            std::vector<DualNumber<double>> duals(x.begin(), x.end());
            // With a derivative of 1 on variable c alone, each residual's derivative part comes
            // out as its partial derivative by that variable.
            duals[size_t(c)].derivative = 1.0;
            DualNumber<double> r[3];
            functor(data.constData(), duals.data(), r);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(jac[size_t((c - range.first) + k * 30)], r[k].derivative) << c << " " << k;
        }
    }
}

// Rows may list a block's columns in any order, and two rows of one block in
// different orders: every stored value is the derivative of its own row's
// residual by its own column.
TEST(ProblemBlockTypeTest, SparseJacobianFollowsEachRowsColumnOrder)
{
    ScatteredProductBlock block;
    // r0 = v0 v1 + d0: d/dx7 = v1, d/dx2 = v0, d/dx5 = 0; r1 = v1 - 2 v2.
    auto expected = [](int row, int column) {
        if (row == 0)
            return column == 7 ? 4.0 : column == 2 ? 3.0 : 0.0;
        return column == 2 ? 1.0 : column == 5 ? -2.0 : 0.0;
    };
    // The second order is the block's own; the last two change order between the rows, so a column
    // mapping worked out for row 0 would misplace values in row 1.
    const int orders[][6] = {{2, 5, 7, 2, 5, 7}, {7, 2, 5, 7, 2, 5}, {5, 7, 2, 2, 7, 5}, {2, 5, 7, 7, 5, 2}};
    const int rowPointers[3] = {0, 3, 6};
    for (const auto& columns : orders) {
        double values[6];
        // Prefilled so that an entry left unwritten fails even where the expected derivative is
        // zero.
        std::fill(values, values + 6, -99.0);
        assembleSparseJacobian(&block.problem, block.x, rowPointers, columns, values);
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(values[s], expected(s / 3, columns[s])) << "entry " << s << " column " << columns[s];
    }
}

// The whole sparse Jacobian of a small deformation sheet (9-variable
// smoothness blocks, 48-variable fitting blocks) against central differences
// of the problem's residuals; columns outside a row's structure must not move
// that row's residual at all.
TEST(ProblemBlockTypeTest, SparseJacobianOfDeformationSheetMatchesCentralDifferences)
{
    const auto sheet = OrlimTest::makeDeformationProblem(5, 3);
    ProblemBlockType problem(sheet->blocks);
    const Velm::VCompressedRows<int> structure = OptimizationFramework::computeJacobianPattern(&problem);
    const int rows = problem.residualCount(), n = problem.variableCount();
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& value : x)
        value = u(rng);
    std::vector<double> values(structure.items.size(), -99.0);
    assembleSparseJacobian(&problem, x.data(), structure.offsets.data(), structure.items.data(), values.data());

    std::vector<double> dense(static_cast<size_t>(rows) * n, 0.0);
    // Tells a stored entry that happens to be zero from a position outside the structure; the
    // dense matrix holds 0.0 for both.
    std::vector<bool> stored(dense.size(), false);
    for (int row = 0; row < rows; ++row)
        for (int s = structure.offsets[row]; s < structure.offsets[row + 1]; ++s) {
            dense[size_t(row) * n + structure.items[s]] = values[size_t(s)];
            stored[size_t(row) * n + structure.items[s]] = true;
        }
    const double h = 1e-6;
    std::vector<double> rp(static_cast<size_t>(rows)), rm(static_cast<size_t>(rows));
    for (int c = 0; c < n; ++c) {
        std::vector<double> xp = x, xm = x;
        xp[size_t(c)] += h;
        xm[size_t(c)] -= h;
        OptimizationFramework::computeProblemResiduals(xp.data(), rp.data(), &problem);
        OptimizationFramework::computeProblemResiduals(xm.data(), rm.data(), &problem);
        for (int row = 0; row < rows; ++row) {
            const double difference = (rp[size_t(row)] - rm[size_t(row)]) / (2 * h);
            // Stored entries are compared within a tolerance. Elsewhere the difference must be
            // exactly zero: a residual that does not read variable c gives the same result for
            // both displaced points, so any change reveals a column missing from the structure.
            if (stored[size_t(row) * n + c])
                EXPECT_NEAR(dense[size_t(row) * n + c], difference, 1e-7) << "row " << row << " column " << c;
            else
                EXPECT_EQ(difference, 0.0) << "row " << row << " column " << c;
        }
    }
}

// Dual vectors are loaded with aligned SSE instructions: their arrays must
// keep the type's alignment whether they sit in place or on the heap, even
// behind a member that is only byte-aligned.
TEST(BlockTypeAutoDiffTest, DualArraysKeepTheTypesAlignment)
{
    using Dual = Block::DualVector<8>;
    // The lengths lie on both sides of the array's template argument 4, with 4 and 5 at the
    // boundary. For 0 the loop body never runs, leaving just construction and destruction.
    for (int n : {0, 1, 4, 5, 40}) {
        struct Holder
        {
            char before;
            Block::detail::AlignedArray<Dual, 4> duals;
        };
        Holder holder{'x', Block::detail::AlignedArray<Dual, 4>(n)};
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&holder.duals[i]) % alignof(Dual), 0u) << n << " " << i;
            EXPECT_EQ(holder.duals[i].value, 0.0);
            // The last of the eight derivatives is checked, so clearing only the first part of the
            // vector would not pass.
            EXPECT_EQ(holder.duals[i].derivatives[7], 0.0);
        }
    }
}

} // namespace
