/*
 * Compares the sparse normal equations, J^T J and J^T e, with plain dense sums. The pattern of the
 * product is set up first, then the values and the gradient are computed from a Jacobian stored by
 * rows or by columns, optionally with leading constant columns left out. RandomJacobian keeps a
 * dense copy next to both sparse forms so that expectLowerAtA can check the stored entries and the
 * absent ones. Further tests cover the thread count, missing structure, empty columns and work
 * kept between calls.
 */
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Dense = std::vector<std::vector<double>>;

// A random sparse Jacobian with some empty rows, in both storage forms.
struct RandomJacobian
{
    int nr, nc;
    Dense dense;
    splm_crsm rows{};
    splm_ccsm columns{};

    // The same seed gives the same matrix again within a build, so a failing case can be repeated.
    RandomJacobian(int nr, int nc, unsigned seed) : nr(nr), nc(nc), dense(nr, std::vector<double>(nc, 0.0))
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        for (int i = 0; i < nr; ++i) {
            if (i % 5 == 2)
                continue; // empty row
            // Column i % nc is filled in whatever the draw says, so a row that is not skipped has
            // an entry; about a third of the other places are filled too.
            for (int j = 0; j < nc; ++j)
                if (rng() % 3 == 0 || j == i % nc)
                    dense[i][j] = u(rng);
        }
        build();
    }
    // The sizes are read from d before it is moved into dense. This relies on nr and nc being
    // declared ahead of dense. The matrix needs at least one row.
    explicit RandomJacobian(Dense d) : nr(int(d.size())), nc(int(d[0].size())), dense(std::move(d)) { build(); }
    // Both sparse forms come from the same triplets, so they describe the same matrix. Zeros are
    // left out, which makes the stored pattern exactly the nonzero pattern; nr * nc is only the
    // upper limit for the triplets.
    void build()
    {
        splm_stm t{};
        EXPECT_EQ(splm_stm_allocval(&t, nr, nc, nr * nc), 0);
        for (int i = 0; i < nr; ++i)
            for (int j = 0; j < nc; ++j)
                if (dense[i][j] != 0.0)
                    splm_stm_addval(&t, i, j, dense[i][j]);
        EXPECT_EQ(splm_stm2crsm(&t, &rows), 0);
        EXPECT_EQ(splm_stm2ccsm(&t, &columns), 0);
        splm_stm_free(&t);
    }
    // The object owns both sparse matrices. A copy would share their arrays and free them twice,
    // so tests pass it by reference or pointer.
    ~RandomJacobian()
    {
        splm_crsm_free(&rows);
        splm_ccsm_free(&columns);
    }
    // Entry (r, c) of J^T J, summed over all rows without using sparsity, as an independent
    // reference.
    double ata(int r, int c) const
    {
        double s = 0.0;
        for (int i = 0; i < nr; ++i)
            s += dense[i][r] * dense[i][c];
        return s;
    }
    double gradient(int c, const std::vector<double>& e) const
    {
        double s = 0.0;
        for (int i = 0; i < nr; ++i)
            s += dense[i][c] * e[i];
        return s;
    }
};

// Every stored entry equals the dense product; every nonzero of the dense
// lower triangle is stored.
void expectLowerAtA(const splm_ccsm& AtA, const RandomJacobian& J, int offset)
{
    // The leading offset columns are constants and do not appear in the product, so its column c
    // belongs to column c + offset of J.
    const int m = J.nc - offset;
    ASSERT_EQ(AtA.nc, m);
    for (int c = 0; c < m; ++c)
        for (int r = c; r < m; ++r) {
            const double expected = J.ata(r + offset, c + offset);
            // A negative position means that the entry is not stored. The dense sum must then be
            // exactly 0, since no row has nonzeros in both columns; a tolerance would hide a lost
            // coupling.
            const int at = splm_ccsm_find(&AtA, r, c);
            if (at < 0)
                EXPECT_EQ(expected, 0.0) << r << "," << c;
            else
                EXPECT_NEAR(AtA.values[at], expected, 1e-12) << r << "," << c;
        }
}

} // namespace

TEST(SplmHessianTest, SmallExampleInBothForms)
{
    // The matrix is [[1, 2], [0, 3]]. Its product has 1 and 2 in the lower part of the first
    // column and 2 * 2 + 3 * 3 = 13 in the second, hence 3 stored entries.
    splm_stm t{};
    ASSERT_EQ(splm_stm_allocval(&t, 2, 2, 3), 0);
    splm_stm_addval(&t, 0, 0, 1.0);
    splm_stm_addval(&t, 0, 1, 2.0);
    splm_stm_addval(&t, 1, 1, 3.0);
    splm_ccsm A{};
    splm_crsm R{};
    ASSERT_EQ(splm_stm2ccsm(&t, &A), 0);
    ASSERT_EQ(splm_stm2crsm(&t, &R), 0);
    splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
    AtA.nnz = 0;
    // Setup creates the pattern only; the values are undefined for the caller until the
    // calculation has run on the same Jacobian.
    ASSERT_EQ(splm_setup_AtA_ccsA(&A, &AtA, 1), 0);
    ASSERT_EQ(AtA.columnPointers[2], 3);
    ASSERT_EQ(splm_calc_AtA_ccsA(&A, &AtA, 1), 0);
    EXPECT_EQ(AtA.values[0], 1.0);
    EXPECT_EQ(AtA.values[1], 2.0);
    EXPECT_EQ(AtA.values[2], 13.0);
    const double e[2] = {1.0, 1.0};
    double g[2];
    splm_gradient_ccsA(&A, e, g);
    // With e = (1, 1) the gradient is the column sums of the matrix: 1 and 2 + 3 = 5.
    EXPECT_EQ(g[0], 1.0);
    EXPECT_EQ(g[1], 5.0);

    splm_ccsm one{};
    one.nnz = 0;
    // One leading constant column leaves a 1 x 1 system that keeps just 13 and 5 from the full
    // one.
    ASSERT_EQ(splm_setup_AtA_crsA(&R, 1, &one, 1), 0);
    ASSERT_EQ(one.nc, 1);
    double g1[1];
    EXPECT_EQ(splm_normal_eqs_crsA(&R, 1, &one, 1, e, g1), 0);
    EXPECT_EQ(one.values[0], 13.0);
    EXPECT_EQ(g1[0], 5.0);
    splm_ccsm_free(&one);
    splm_ccsm_free(&AtA);
    splm_ccsm_free(&A);
    splm_crsm_free(&R);
    splm_stm_free(&t);
}

TEST(SplmHessianTest, NormalEquationsEqualDenseProductOnRandomJacobians)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        for (int nconvars : {0, 3}) {
            RandomJacobian J(40, 17, seed);
            // A separate generator, so the residuals do not repeat the random stream that filled
            // the Jacobian.
            std::mt19937 rng(seed + 100);
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            std::vector<double> e(40);
            for (double& v : e)
                v = u(rng);
            splm_ccsm AtA{};
            AtA.nnz = 0;
            ASSERT_EQ(splm_setup_AtA_crsA(&J.rows, nconvars, &AtA, 1), 0);
            std::vector<double> g(size_t(17 - nconvars));
            // The return value counts couplings for which the structure has no place, so 0 says
            // that setup has provided them all.
            EXPECT_EQ(splm_normal_eqs_crsA(&J.rows, nconvars, &AtA, 1, e.data(), g.data()), 0);
            expectLowerAtA(AtA, J, nconvars);
            for (int c = 0; c < 17 - nconvars; ++c)
                EXPECT_NEAR(g[size_t(c)], J.gradient(c + nconvars, e), 1e-12);
            splm_ccsm_free(&AtA);

            // Columns path on the same Jacobian.
            splm_ccsm byColumns{};
            byColumns.nnz = 0;
            // Changes J.columns in place. Setup, values and gradient must all run while the
            // columns are hidden, and the returned number is needed to restore the matrix before
            // the destructor of J frees it.
            const int hidden = splm_ccsm_hide_leading_cols(&J.columns, nconvars);
            ASSERT_EQ(splm_setup_AtA_ccsA(&J.columns, &byColumns, 1), 0);
            ASSERT_EQ(splm_calc_AtA_ccsA(&J.columns, &byColumns, 1), 0);
            std::vector<double> gc(size_t(17 - nconvars));
            splm_gradient_ccsA(&J.columns, e.data(), gc.data());
            splm_ccsm_restore_leading_cols(&J.columns, nconvars, hidden);
            expectLowerAtA(byColumns, J, nconvars);
            for (int c = 0; c < 17 - nconvars; ++c)
                EXPECT_NEAR(gc[size_t(c)], J.gradient(c + nconvars, e), 1e-12);
            splm_ccsm_free(&byColumns);
        }
    }
}

// Residual blocks as the solver's problems make them: runs of consecutive
// rows over one set of columns, next to single rows and empty rows.
TEST(SplmHessianTest, BlockRowsEqualDenseProductForAnyThreadCount)
{
    const int nr = 120, nc = 30;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    Dense dense(nr, std::vector<double>(nc, 0.0));
    splm_stm t{};
    ASSERT_EQ(splm_stm_allocval(&t, nr, nc, nr * nc), 0);
    // No step here, because the inner loop moves i on by one residual block at a time.
    for (int i = 0; i < nr;) {
        const int rows = 1 + int(rng() % 4);
        // Drawn once per block, so its rows share one pattern. The set can come out empty, and
        // then the block consists of empty rows.
        std::vector<int> columns;
        for (int j = 0; j < nc; ++j)
            if (rng() % 5 == 0)
                columns.push_back(j);
        // The last block is cut off at nr. Both counters advance even if the block has no columns,
        // so the outer loop always ends.
        for (int r = 0; r < rows && i < nr; ++r, ++i)
            for (int j : columns) {
                dense[size_t(i)][size_t(j)] = u(rng);
                splm_stm_addval(&t, i, j, dense[size_t(i)][size_t(j)]);
            }
    }
    splm_crsm J{};
    ASSERT_EQ(splm_stm2crsm(&t, &J), 0);
    std::vector<double> e(static_cast<size_t>(nr));
    for (double& v : e)
        v = u(rng);
    for (int nconvars : {0, 4}) {
        const int m = nc - nconvars;
        splm_ccsm AtA{};
        AtA.nnz = 0;
        ASSERT_EQ(splm_setup_AtA_crsA(&J, nconvars, &AtA, 1), 0);
        std::vector<std::vector<double>> values, gradients;
        // The thread count outlives this test, so it is saved here and put back after the loop.
        const int previousThreads = omp_get_max_threads();
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            std::vector<double> g(static_cast<size_t>(m));
            EXPECT_EQ(splm_normal_eqs_crsA(&J, nconvars, &AtA, 1, e.data(), g.data()), 0);
            // Copied out, because the run with the other thread count writes into the same matrix.
            values.emplace_back(AtA.values, AtA.values + AtA.columnPointers[m]);
            gradients.push_back(g);
        }
        omp_set_num_threads(previousThreads);
        // Floating-point sums depend on the order of addition. Exact equality therefore holds only
        // if that order is the same for 1 and 4 threads, which a change to the parallel loop must
        // keep.
        EXPECT_EQ(values[0], values[1]); // bit for bit
        EXPECT_EQ(gradients[0], gradients[1]);
        // Checking the first result is enough, as the second has just been compared with it bit
        // for bit.
        for (int c = 0; c < m; ++c) {
            double gradient = 0.0;
            for (int i = 0; i < nr; ++i)
                gradient += dense[size_t(i)][size_t(c + nconvars)] * e[size_t(i)];
            EXPECT_NEAR(gradients[0][size_t(c)], gradient, 1e-12);
            for (int r = c; r < m; ++r) {
                double product = 0.0;
                for (int i = 0; i < nr; ++i)
                    product += dense[size_t(i)][size_t(r + nconvars)] * dense[size_t(i)][size_t(c + nconvars)];
                const int at = splm_ccsm_find(&AtA, r, c);
                if (at < 0)
                    EXPECT_EQ(product, 0.0) << r << "," << c;
                else
                    EXPECT_NEAR(AtA.values[at], product, 1e-12) << r << "," << c;
            }
        }
        splm_ccsm_free(&AtA);
    }
    splm_crsm_free(&J);
    splm_stm_free(&t);
}

TEST(SplmHessianTest, FullSymmetricFormMirrorsLowerValues)
{
    RandomJacobian J(25, 9, 9);
    splm_ccsm full{};
    full.nnz = 0;
    // A last argument of 0 asks for both triangles, where 1 stores only the lower one, so the
    // loops below visit all 81 places.
    ASSERT_EQ(splm_setup_AtA_ccsA(&J.columns, &full, 0), 0);
    ASSERT_EQ(splm_calc_AtA_ccsA(&J.columns, &full, 0), 0);
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r) {
            const int at = splm_ccsm_find(&full, r, c);
            if (at >= 0)
                EXPECT_NEAR(full.values[at], J.ata(r, c), 1e-12);
            else
                EXPECT_EQ(J.ata(r, c), 0.0);
        }
    splm_ccsm_free(&full);
}

TEST(SplmHessianTest, StructureMissingPairsIsCounted)
{
    RandomJacobian J(10, 4, 4);
    // Diagonal-only structure: every off-diagonal coupling is missing.
    splm_ccsm diag{};
    // The structure is filled by hand instead of by setup, because setup would add the couplings
    // that this test wants to be missing.
    ASSERT_EQ(splm_ccsm_alloc(&diag, 4, 4, 4), 0);
    for (int j = 0; j <= 4; ++j)
        diag.columnPointers[j] = j;
    for (int j = 0; j < 4; ++j)
        diag.rowIndices[j] = j;
    std::vector<double> e(10, 1.0), g(4);
    int expectedMissing = 0;
    for (int i = 0; i < 10; ++i) {
        int n = 0;
        for (int j = 0; j < 4; ++j)
            n += J.dense[i][j] != 0.0;
        // A row with n nonzeros couples n (n - 1) / 2 pairs of different columns, so 3 nonzeros
        // add 3. A pair that occurs in several rows is counted once for each of them.
        expectedMissing += n * (n - 1) / 2;
    }
    // Guards against a random matrix without couplings, for which the comparison below would prove
    // nothing.
    ASSERT_GT(expectedMissing, 0);
    EXPECT_EQ(splm_normal_eqs_crsA(&J.rows, 0, &diag, 1, e.data(), g.data()), expectedMissing);
    // Missing places are skipped without harm to the rest: the diagonal values still have to be
    // complete.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(diag.values[j], J.ata(j, j), 1e-12);
    splm_ccsm_free(&diag);
}

TEST(SplmHessianTest, EmptyJacobianColumnGivesEmptyColumn)
{
    splm_stm t{};
    ASSERT_EQ(splm_stm_allocval(&t, 3, 3, 3), 0);
    // Columns 0 and 2 get entries and column 1 gets none.
    splm_stm_addval(&t, 0, 0, 1.0);
    splm_stm_addval(&t, 1, 2, 1.0);
    splm_stm_addval(&t, 2, 0, 1.0);
    splm_ccsm A{};
    ASSERT_EQ(splm_stm2ccsm(&t, &A), 0);
    splm_ccsm AtA{};
    AtA.nnz = 0;
    ASSERT_EQ(splm_setup_AtA_ccsA(&A, &AtA, 1), 0);
    // Equal pointers mean that column 1 of the product is empty, without even a zero on the
    // diagonal. Code that expects a diagonal entry in each column has to check for this.
    EXPECT_EQ(AtA.columnPointers[1], AtA.columnPointers[2]);
    splm_ccsm_free(&AtA);
    splm_ccsm_free(&A);
    splm_stm_free(&t);
}

// Expects the index of the first element that is not less than the key: for 3 the first of the two
// equal elements, for 4 the position of 7, for 0 the front.
TEST(SplmHessianTest, LowerBound)
{
    const int a[4] = {1, 3, 3, 7};
    EXPECT_EQ(splm_lower_bound(a, 4, 3), 1);
    EXPECT_EQ(splm_lower_bound(a, 4, 4), 3);
    EXPECT_EQ(splm_lower_bound(a, 4, 0), 0);
    std::vector<int> big(300);
    for (int i = 0; i < 300; ++i)
        big[size_t(i)] = 2 * i;
    // 400 sits at index 200 and 402 at 201, so the absent key 401 gives 201 and the present key
    // 400 gives 200.
    EXPECT_EQ(splm_lower_bound(big.data(), 300, 401), 201);
    EXPECT_EQ(splm_lower_bound(big.data(), 300, 400), 200);
}

// Work kept between calls serves new values of the same structure, and is
// never trusted for another one: a Jacobian with the same row lengths but
// its columns mirrored, another Jacobian, other constant columns, and
// residual blocks (rows sharing their columns) that appear and vanish. Every
// call must match the dense products.
TEST(SplmHessianTest, KeptWorkFollowsTheJacobiansStructure)
{
    RandomJacobian a(40, 12, 21), b(40, 12, 22);
    Dense mirroredDense = a.dense, blockDense = a.dense;
    // Reversing a row keeps its number of entries, so the row pointers match those of a and only
    // the column indices tell the two apart.
    for (auto& row : mirroredDense)
        std::reverse(row.begin(), row.end());
    // Each odd row becomes a multiple of the row above it, by 1.1 for row 1. The factor is never
    // 0, so the pair shares exactly the same columns and forms a block.
    for (int i = 1; i < 40; i += 2)
        for (int j = 0; j < 12; ++j)
            blockDense[size_t(i)][size_t(j)] = blockDense[size_t(i - 1)][size_t(j)] * (1.0 + 0.1 * i);
    RandomJacobian mirrored(mirroredDense), blocks(blockDense);
    std::vector<double> e(40);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = 0.1 * double(i) - 1.5;
    // Starts as null and is handed by address to every step below, so whatever one call keeps is
    // offered to the next.
    splm_normal_eqs_work* work = nullptr;
    // Points to the Jacobian instead of holding it, so the scaling stays in the shared object and
    // adds up over the steps: a is at -2 after the second step and at -1 after the later factor
    // 0.5.
    struct Step
    {
        RandomJacobian* jac;
        int nconvars;
        double scale;
    } steps[] = {{&a, 0, 1.0}, {&a, 0, -2.0}, {&mirrored, 0, 1.0}, {&a, 0, 1.0},      {&b, 0, 1.0},
                 {&b, 3, 1.0}, {&a, 3, 0.5},  {&blocks, 0, 1.0},   {&blocks, 0, 3.0}, {&a, 0, 1.0}};
    for (const Step& step : steps) {
        RandomJacobian& J = *step.jac;
        // Changes values but not structure, which is the case the kept work should serve. The
        // dense copy is scaled alike to remain the reference; the column form is not, as this test
        // does not use it.
        for (int k = 0; k < J.rows.nnz; ++k)
            J.rows.values[k] *= step.scale;
        for (auto& row : J.dense)
            for (double& v : row)
                v *= step.scale;
        const int m = J.nc - step.nconvars;
        splm_ccsm AtA{};
        AtA.nnz = 0;
        // The product is built anew in each step while the work lives on, so kept work must not
        // depend on the arrays of an earlier product, which are freed at the end of the step.
        ASSERT_EQ(splm_setup_AtA_crsA(&J.rows, step.nconvars, &AtA, 1), 0);
        std::vector<double> g(static_cast<size_t>(m));
        EXPECT_EQ(splm_normal_eqs_crsA_kept(&J.rows, step.nconvars, &AtA, 1, e.data(), g.data(), &work), 0);
        expectLowerAtA(AtA, J, step.nconvars);
        for (int c = 0; c < m; ++c)
            EXPECT_NEAR(g[size_t(c)], J.gradient(c + step.nconvars, e), 1e-11);
        splm_ccsm_free(&AtA);
    }
    // Takes the address of the pointer so that it can reset it to null as well as free the work.
    splm_normal_eqs_work_free(&work);
    EXPECT_EQ(work, nullptr);
}
