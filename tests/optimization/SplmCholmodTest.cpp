#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"

#include <gtest/gtest.h>

#include <algorithm>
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
