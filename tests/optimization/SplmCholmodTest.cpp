#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"

#include <gtest/gtest.h>

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Lower triangle of [[a, b], [b, c]].
struct TwoByTwo
{
    splm_ccsm m{};
    TwoByTwo(double a, double b, double c)
    {
        EXPECT_EQ(splm_ccsm_alloc(&m, 2, 2, 3), 0);
        m.columnPointers[0] = 0;
        m.columnPointers[1] = 2;
        m.columnPointers[2] = 3;
        m.rowIndices[0] = 0;
        m.rowIndices[1] = 1;
        m.rowIndices[2] = 1;
        set(a, b, c);
    }
    void set(double a, double b, double c)
    {
        m.values[0] = a;
        m.values[1] = b;
        m.values[2] = c;
    }
    ~TwoByTwo() { splm_ccsm_free(&m); }
};

// A lower triangle from its arrays; the caller frees it.
splm_ccsm lowerMatrix(const std::vector<int>& pointers, const std::vector<int>& rows, const std::vector<double>& values)
{
    const int n = int(pointers.size()) - 1;
    splm_ccsm m{};
    EXPECT_EQ(splm_ccsm_alloc(&m, n, n, int(rows.size())), 0);
    std::copy(pointers.begin(), pointers.end(), m.columnPointers);
    std::copy(rows.begin(), rows.end(), m.rowIndices);
    std::copy(values.begin(), values.end(), m.values);
    return m;
}

// A symmetric positive definite matrix kept dense (the truth) and as its
// lower triangle in compressed columns.
struct SpdMatrix
{
    int n = 0;
    std::vector<std::vector<double>> dense;
    splm_ccsm lower{};

    explicit SpdMatrix(int n) : n(n), dense(size_t(n), std::vector<double>(size_t(n), 0.0)) {}
    SpdMatrix(const SpdMatrix&) = delete;
    ~SpdMatrix() { splm_ccsm_free(&lower); }

    void couple(int a, int b, double v) { dense[size_t(a)][size_t(b)] = dense[size_t(b)][size_t(a)] = v; }
    // Makes the diagonal dominate and builds the lower triangle.
    void finish()
    {
        std::vector<int> pointers{0}, rows;
        std::vector<double> values;
        for (int j = 0; j < n; ++j) {
            double off = 0.0;
            for (int i = 0; i < n; ++i)
                if (i != j)
                    off += std::fabs(dense[size_t(i)][size_t(j)]);
            dense[size_t(j)][size_t(j)] = off + 1.0 + 0.01 * j;
            for (int i = j; i < n; ++i)
                if (i == j || dense[size_t(i)][size_t(j)] != 0.0) {
                    rows.push_back(i);
                    values.push_back(dense[size_t(i)][size_t(j)]);
                }
            pointers.push_back(int(rows.size()));
        }
        splm_ccsm_free(&lower);
        lower = lowerMatrix(pointers, rows, values);
    }
    double residual(const std::vector<double>& x, const std::vector<double>& b) const
    {
        double worst = 0.0;
        for (int i = 0; i < n; ++i) {
            double s = -b[size_t(i)];
            for (int j = 0; j < n; ++j)
                s += dense[size_t(i)][size_t(j)] * x[size_t(j)];
            worst = std::max(worst, std::fabs(s));
        }
        return worst;
    }
};

// Variable 0 coupled with every other: a fill-reducing ordering moves it last.
void arrow(SpdMatrix& m, int hub, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < m.n; ++i)
        if (i != hub)
            m.couple(hub, i, u(rng));
    m.finish();
}

// Six variables per node of a g x g grid, every node coupled with its eight
// neighbours in dense 6 x 6 blocks: large supernodes, as in a deformation.
void nodeGrid(SpdMatrix& m, int g, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int a = 0; a < g * g; ++a)
        for (int b = a; b < g * g; ++b) {
            if (std::abs(a / g - b / g) > 1 || std::abs(a % g - b % g) > 1)
                continue;
            for (int r = 0; r < 6; ++r)
                for (int s = 0; s < 6; ++s)
                    if (6 * a + r != 6 * b + s)
                        m.couple(6 * a + r, 6 * b + s, u(rng));
        }
    m.finish();
}

// CHOLMOD's own analysis of the matrix with its default strategy.
struct PlainAnalysis
{
    double flops = 0.0, entries = 0.0;
    bool supernodal = false, natural = true;
    explicit PlainAnalysis(const splm_ccsm& A)
    {
        cholmod_common c;
        cholmod_start(&c);
        cholmod_sparse s{};
        s.nrow = s.ncol = size_t(A.nc);
        s.nzmax = size_t(A.columnPointers[A.nc]);
        s.p = A.columnPointers;
        s.i = A.rowIndices;
        s.stype = -1;
        s.itype = CHOLMOD_INT;
        s.xtype = CHOLMOD_PATTERN;
        s.dtype = CHOLMOD_DOUBLE;
        s.sorted = 1;
        s.packed = 1;
        cholmod_factor* L = cholmod_analyze(&s, &c);
        EXPECT_NE(L, nullptr);
        if (L) {
            flops = c.fl;
            entries = c.lnz;
            supernodal = L->is_super;
            natural = L->ordering == CHOLMOD_NATURAL;
            cholmod_free_factor(&L, &c);
        }
        cholmod_finish(&c);
    }
};

} // namespace

TEST(SplmCholmodTest, KeepsAnalysisAcrossRefactorisations)
{
    TwoByTwo A(4, 1, 3);
    double b[2] = {1, 2}, x[2] = {0, 0};
    splm_cholmod_state* state = nullptr;
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 1, x), SPLM_AXB_SOLVED);
    EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-15);
    EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-15);
    ASSERT_NE(state, nullptr);
    A.set(4, 1, -3);
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 2, x), SPLM_AXB_NOT_POSITIVE_DEFINITE);
    A.set(2, 0, 5);
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 2, x), SPLM_AXB_SOLVED);
    EXPECT_NEAR(x[0], 0.5, 1e-15);
    EXPECT_NEAR(x[1], 0.4, 1e-15);
    EXPECT_EQ(splm_Axb_CHOLMOD(nullptr, nullptr, &state, 3, nullptr), 1);
    EXPECT_EQ(state, nullptr);
}

TEST(SplmCholmodTest, KeptStateReanalysesOnlyAChangedStructure)
{
    TwoByTwo A(4, 1, 3);
    double b[2] = {1, 2}, x[2] = {0, 0};
    splm_cholmod_state* state = nullptr;
    EXPECT_EQ(splm_cholmod_analyses(state), 0);
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 4, x), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 1);
    // Same structure in other arrays with other values: the analysis stays.
    TwoByTwo same(2, 0, 5);
    EXPECT_EQ(splm_Axb_CHOLMOD(&same.m, b, &state, 4, x), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 1);
    EXPECT_NEAR(x[0], 0.5, 1e-15);
    EXPECT_NEAR(x[1], 0.4, 1e-15);
    // Diagonal [[2, 0], [0, 4]]: other row indices, a new analysis.
    splm_ccsm diagonal = lowerMatrix({0, 1, 2}, {0, 1}, {2, 4});
    EXPECT_EQ(splm_Axb_CHOLMOD(&diagonal, b, &state, 4, x), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 2);
    EXPECT_NEAR(x[0], 0.5, 1e-15);
    EXPECT_NEAR(x[1], 0.5, 1e-15);
    // Back to the first structure: analysed again, solved right.
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 4, x), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 3);
    EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-15);
    EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-15);
    // A larger order with the same leading arrays is another structure too.
    splm_ccsm three = lowerMatrix({0, 2, 3, 4}, {0, 1, 1, 2}, {4, 1, 3, 1});
    double b3[3] = {1, 2, 3}, x3[3] = {};
    EXPECT_EQ(splm_Axb_CHOLMOD(&three, b3, &state, 4, x3), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 4);
    EXPECT_NEAR(x3[2], 3.0, 1e-15);
    EXPECT_EQ(splm_Axb_CHOLMOD(nullptr, nullptr, &state, 3, nullptr), 1);
    EXPECT_EQ(state, nullptr);
    splm_ccsm_free(&diagonal);
    splm_ccsm_free(&three);
}

TEST(SplmCholmodTest, OneShotModeReleasesItsState)
{
    TwoByTwo A(4, 1, 3);
    double b[2] = {5, 4}, x[2];
    splm_cholmod_state* state = nullptr;
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 0, x), SPLM_AXB_SOLVED);
    EXPECT_EQ(state, nullptr);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
}

TEST(SplmCholmodTest, BadArgumentsAreReportedNotFatal)
{
    splm_ccsm wide{};
    ASSERT_EQ(splm_ccsm_alloc(&wide, 2, 3, 1), 0);
    double b[3] = {}, x[3] = {};
    splm_cholmod_state* state = nullptr;
    EXPECT_EQ(splm_Axb_CHOLMOD(&wide, b, &state, 1, x), SPLM_AXB_BAD_ARGUMENT);
    EXPECT_EQ(splm_Axb_CHOLMOD(&wide, b, &state, 7, x), SPLM_AXB_BAD_ARGUMENT);
    TwoByTwo A(4, 1, 3);
    EXPECT_EQ(splm_Axb_CHOLMOD(&A.m, b, &state, 2, x), SPLM_AXB_BAD_ARGUMENT); // nothing kept
    EXPECT_EQ(state, nullptr);
    splm_ccsm_free(&wide);
}

// The factor is made of the matrix permuted by the fill-reducing ordering:
// solutions must be those of A itself, for the simplicial and the supernodal
// factorisation, and the factor must cost what CHOLMOD's own analysis of A
// says (the same ordering, the same fill).
TEST(SplmCholmodTest, PermutedFactorSolvesTheOriginalSystemAtTheSameCost)
{
    struct Case
    {
        const char* name;
        int n;
        void (*make)(SpdMatrix&, unsigned);
        bool supernodal;
    } cases[] = {
        {"arrow", 40, [](SpdMatrix& m, unsigned seed) { arrow(m, 0, seed); }, false},
        {"node grid", 6 * 100, [](SpdMatrix& m, unsigned seed) { nodeGrid(m, 10, seed); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpdMatrix A(c.n);
        c.make(A, 1);
        const PlainAnalysis plain(A.lower);
        ASSERT_FALSE(plain.natural); // the case must be reordered to test anything
        EXPECT_EQ(plain.supernodal, c.supernodal);
        std::vector<double> b(size_t(c.n)), x(size_t(c.n), 0.0);
        for (int i = 0; i < c.n; ++i)
            b[size_t(i)] = std::sin(1.0 + i);
        splm_cholmod_state* state = nullptr;
        std::vector<double> rhs = b; // the solve may use b as its workspace
        ASSERT_EQ(splm_Axb_CHOLMOD(&A.lower, rhs.data(), &state, 1, x.data()), SPLM_AXB_SOLVED);
        EXPECT_LT(A.residual(x, b), 1e-12);
        double flops = 0.0, entries = 0.0;
        ASSERT_EQ(splm_cholmod_factor_cost(state, &flops, &entries), 1);
        EXPECT_EQ(flops, plain.flops);
        EXPECT_EQ(entries, plain.entries);
        // New values of the same structure through the kept analysis.
        SpdMatrix B(c.n);
        c.make(B, 2);
        rhs = b;
        ASSERT_EQ(splm_Axb_CHOLMOD(&B.lower, rhs.data(), &state, 2, x.data()), SPLM_AXB_SOLVED);
        EXPECT_LT(B.residual(x, b), 1e-12);
        EXPECT_EQ(splm_cholmod_analyses(state), 1);
        splm_Axb_CHOLMOD(nullptr, nullptr, &state, 3, nullptr);
    }
}

// A kept permuted analysis is reused for the same structure only: a matrix
// with the same column pointers and entry count but other rows is analysed
// afresh and solved right.
TEST(SplmCholmodTest, KeptPermutedAnalysisFollowsTheRows)
{
    // An arrow with one more coupling in column 3, at row 5 or at row 6:
    // the same column pointers, other rows.
    SpdMatrix A(12), B(12);
    A.couple(5, 3, 0.25);
    arrow(A, 0, 3);
    B.couple(6, 3, 0.25);
    arrow(B, 0, 3);
    ASSERT_TRUE(std::equal(A.lower.columnPointers, A.lower.columnPointers + 13, B.lower.columnPointers));
    std::vector<double> b(12, 1.0), x(12), rhs = b;
    splm_cholmod_state* state = nullptr;
    ASSERT_EQ(splm_Axb_CHOLMOD(&A.lower, rhs.data(), &state, 4, x.data()), SPLM_AXB_SOLVED);
    EXPECT_LT(A.residual(x, b), 1e-12);
    rhs = b;
    ASSERT_EQ(splm_Axb_CHOLMOD(&B.lower, rhs.data(), &state, 4, x.data()), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 2);
    EXPECT_LT(B.residual(x, b), 1e-12);
    rhs = b;
    ASSERT_EQ(splm_Axb_CHOLMOD(&B.lower, rhs.data(), &state, 4, x.data()), SPLM_AXB_SOLVED);
    EXPECT_EQ(splm_cholmod_analyses(state), 2);
    // Refactorising with fewer entries than analysed is refused, not read
    // beyond the matrix.
    splm_ccsm fewer = lowerMatrix({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                  std::vector<double>(12, 1.0));
    EXPECT_EQ(splm_Axb_CHOLMOD(&fewer, rhs.data(), &state, 2, x.data()), SPLM_AXB_BAD_ARGUMENT);
    splm_ccsm_free(&fewer);
    splm_Axb_CHOLMOD(nullptr, nullptr, &state, 3, nullptr);
}
