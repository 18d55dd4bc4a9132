/*
 * Runs the sparse Levenberg-Marquardt drivers on small problems whose steps can be worked out by
 * hand, and checks the returned count, the info array, the parameters and the reported stop codes.
 * Tests that go through run() configure a Shifted, solve with it and read the Outcome; the same
 * object reaches the residual, Jacobian and observer callbacks as adata, so its counters and
 * recorded stops can be inspected after the solve. The later tests call other drivers directly,
 * with a Jacobian stored by columns or with finite differences on a chained Rosenbrock function.
 */
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// f(p) = p - c with the identity Jacobian (unless flipped), plus switches to
// make a trial point non-finite or a column empty.
struct Shifted
{
    explicit Shifted(std::vector<double> shift) : c(std::move(shift)) {}
    std::vector<double> c;
    // -1 switches this off. The value is the number of calls that stay finite: 0 spoils the start
    // itself, 1 spoils the first trial point.
    int nanAfterCalls = -1; // residual calls before NaN appears
    int calls = 0;
    double jacobianSign = 1.0;
    // Index of a variable that no residual depends on, or -1 for none. Residuals and Jacobian both
    // read it so that they stay consistent with each other.
    int emptyColumn = -1;
    // Stop codes in the order in which the observer received them; 0 stands for an iteration after
    // which the solver went on.
    std::vector<int> stops;
};

int shiftedResiduals(double* p, double* hx, int nvars, int, void* adata)
{
    auto* s = static_cast<Shifted*>(adata);
    // Writes nvars residuals and ignores the residual count, so it fits only problems with as many
    // residuals as variables.
    for (int i = 0; i < nvars; ++i)
        hx[i] = s->emptyColumn == i ? 1.0 : p[i] - s->c[size_t(i)];
    // The counter is compared before it is raised: with nanAfterCalls at 2, the calls that see 0
    // and 1 stay finite and the third one returns NaN.
    if (s->nanAfterCalls >= 0 && s->calls >= s->nanAfterCalls)
        hx[0] = std::numeric_limits<double>::quiet_NaN();
    ++s->calls;
    return SPLM_EVALUATED;
}

int shiftedJacobian(double*, splm_crsm* jac, int nvars, int nobs, void* adata)
{
    auto* s = static_cast<Shifted*>(adata);
    jac->nr = nobs;
    jac->nc = nvars;
    int k = 0;
    for (int i = 0; i < nobs; ++i) {
        jac->rowPointers[i] = k;
        // The row pointer is already set, so the skipped row has equal start and end and column i
        // receives no entry at all.
        if (i == s->emptyColumn)
            continue;
        jac->columnIndices[k] = i;
        // Values may be absent when only the structure is wanted; the column indices are filled
        // either way.
        if (jac->values)
            jac->values[k] = s->jacobianSign;
        ++k;
    }
    jac->rowPointers[nobs] = k;
    // Counted rather than taken from nvars, because an empty column leaves one entry fewer than
    // the caller made room for.
    jac->nnz = k;
    return SPLM_EVALUATED;
}

void recordStop(void* adata, double*, int, int stop)
{
    static_cast<Shifted*>(adata)->stops.push_back(stop);
}

struct Outcome
{
    int result;
    double info[SPLM_INFO_SIZE];
    std::vector<double> p;
};

// Takes the start point by value, since the solver updates its array in place, and Shifted by
// reference, since the caller inspects its counters afterwards. A negative nobs means as many
// residuals as variables.
Outcome run(Shifted& s, std::vector<double> p, int itmax, const double* opts, int nobs = -1)
{
    Outcome o{};
    const int n = int(p.size());
    o.result = splm_run_jac_crs_observed(shiftedResiduals, shiftedJacobian, splm_default_AtA_pattern, p.data(), nullptr,
                                         n, 0, nobs < 0 ? n : nobs, n, -1, itmax, opts, o.info, &s, recordStop);
    // Copied after the solve, so this holds the final parameters and not the start.
    o.p = p;
    return o;
}

} // namespace

TEST(SplmCoreTest, FirstStepOnShiftedIdentityIsDampedExactly)
{
    Shifted s{{0.5, -1.0, 2.0}};
    const Outcome o = run(s, {0.0, 0.0, 0.0}, 1, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(o.p[size_t(i)], s.c[size_t(i)] / 1.001, 1e-15);
    // mu: 1e-3 times the bound 0.3333333334, relative to the diagonal 1.
    EXPECT_NEAR(o.info[SPLM_INFO_RELATIVE_MU], 1e-3 * 0.3333333334, 1e-12);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_ITMAX);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(s.stops, std::vector<int>({0}));
}

TEST(SplmCoreTest, ZeroStepThresholdFromZeroStartIsNotSingular)
{
    Shifted s{{0.5, -1.0}};
    // The third option, the step threshold, is 0 and so is the norm of the start. A step limit
    // scaled from the sum of the two would be 0 as well, and an ordinary first step would then
    // pass for a singular system.
    const double opts[6] = {1e-3, 1e-12, 0.0, 1e-20, 0.0, 1.0};
    const Outcome o = run(s, {0.0, 0.0}, 50, opts);
    EXPECT_NE(o.info[SPLM_INFO_REASON], SPLM_STOP_SINGULAR);
    EXPECT_GE(o.result, 1);
    EXPECT_NEAR(o.p[0], 0.5, 1e-9);
    EXPECT_NEAR(o.p[1], -1.0, 1e-9);
}

TEST(SplmCoreTest, ZeroIterationsAndZeroResidualStopEarly)
{
    Shifted s{{1.0, 2.0}};
    // With no iteration allowed the Jacobian is not evaluated, so the step entry keeps DBL_MAX and
    // the gradient entry keeps 0. Neither is a measured value.
    const Outcome none = run(s, {0.0, 0.0}, 0, nullptr);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.info[SPLM_INFO_REASON], SPLM_STOP_ITMAX);
    EXPECT_EQ(none.info[SPLM_INFO_STEP_SQNORM], DBL_MAX);
    EXPECT_EQ(none.info[SPLM_INFO_GRADIENT_INFNORM], 0.0);
    EXPECT_EQ(none.info[SPLM_INFO_JACOBIAN_EVALUATIONS], 0.0);

    // The residual threshold, fourth in the array, is 0 and the start equals c, so the stop
    // depends on equality counting as small enough. The gradient is 0 there too, yet the residual
    // must be the reported reason.
    const double opts[6] = {1e-3, 1e-12, 1e-12, 0.0, 0.0, 1.0};
    Shifted zero{{1.0, 2.0}};
    const Outcome solved = run(zero, {1.0, 2.0}, 10, opts);
    EXPECT_EQ(solved.info[SPLM_INFO_REASON], SPLM_STOP_SMALL_RESIDUAL);
    EXPECT_EQ(solved.info[SPLM_INFO_ITERATIONS], 0.0);
    EXPECT_TRUE(zero.stops.empty());
}

// Each failure must be told apart from convergence and leave p untouched.
TEST(SplmCoreTest, ArgumentErrorsReturnDistinctReasonWithoutTouchingP)
{
    struct Case
    {
        const char* name;
        int nobs;
        double solver;
    } cases[] = {
        {"fewer residuals than variables", 2, 1.0}, {"unsupported solver LDL", -1, 3.0}, {"unknown solver", -1, 20.0}};
    for (const Case& c : cases) {
        Shifted s{{1.0, 2.0, 3.0}};
        // The options are doubles, so the solver number travels as one in the last place; the
        // other five are ordinary settings that cannot cause the rejection.
        const double opts[6] = {1e-3, 1e-12, 1e-12, 1e-12, 0.0, c.solver};
        const Outcome o = run(s, {0.0, 0.0, 0.0}, 10, opts, c.nobs);
        EXPECT_EQ(o.result, -1) << c.name;
        EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_INVALID_ARGUMENTS) << c.name;
        EXPECT_EQ(o.p, std::vector<double>({0.0, 0.0, 0.0})) << c.name;
        // No residual call at all means the arguments are checked before user code runs.
        EXPECT_EQ(s.calls, 0) << c.name;
    }
}

TEST(SplmCoreTest, NonFiniteTrialStopsWithReasonSevenAndKeepsLastAcceptedP)
{
    Shifted s{{1.0, 2.0}};
    s.nanAfterCalls = 2; // start and first trial are finite
    const Outcome o = run(s, {0.0, 0.0}, 10, nullptr);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_INVALID_VALUES);
    EXPECT_NEAR(o.p[0], 1.0 / 1.001, 1e-15); // the first accepted step, nothing after
    // The observer sees the accepted first step as 0 and then the failure, so a listener learns of
    // the abort as well.
    EXPECT_EQ(s.stops, std::vector<int>({0, SPLM_STOP_INVALID_VALUES}));
}

TEST(SplmCoreTest, NonFiniteStartIsReportedAtOnce)
{
    Shifted s{{1.0, 2.0}};
    // The very first evaluation is already NaN, so there is no finite point to fall back on and no
    // system may be solved.
    s.nanAfterCalls = 0;
    const Outcome o = run(s, {0.0, 0.0}, 10, nullptr);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_INVALID_VALUES);
    EXPECT_EQ(o.info[SPLM_INFO_LINEAR_SOLVES], 0.0);
    EXPECT_EQ(o.p, std::vector<double>({0.0, 0.0}));
}

TEST(SplmCoreTest, NonFiniteJacobianStopsBeforeAnySolve)
{
    Shifted s{{1.0, 2.0}};
    // The residuals stay finite here; only the Jacobian entries are infinite, which must be
    // noticed before they reach the linear solver.
    s.jacobianSign = std::numeric_limits<double>::infinity();
    const Outcome o = run(s, {0.0, 0.0}, 10, nullptr);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_INVALID_VALUES);
    EXPECT_EQ(o.info[SPLM_INFO_LINEAR_SOLVES], 0.0);
    EXPECT_EQ(o.p, std::vector<double>({0.0, 0.0}));
}

TEST(SplmCoreTest, FailureInLastAllowedIterationIsNotHiddenByItmax)
{
    Shifted s{{1.0, 2.0}};
    // The iteration limit and the NaN are met in the same iteration. Reporting the limit would
    // make a failed run look like one that merely ran out of iterations.
    s.nanAfterCalls = 1; // the only iteration's trial is NaN
    const Outcome o = run(s, {0.0, 0.0}, 1, nullptr);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_INVALID_VALUES);
    EXPECT_EQ(o.result, -1);
}

TEST(SplmCoreTest, UphillJacobianEndsByDampingOverflow)
{
    Shifted s{{1.0, 2.0}};
    s.jacobianSign = -1.0; // every step goes uphill and is rejected
    // The zero and tiny thresholds keep the other stopping tests from ending the run before the
    // damping does.
    const double opts[6] = {1e-3, 1e-30, 0.0, 0.0, 0.0, 1.0};
    const Outcome o = run(s, {0.3, 0.3}, 5, opts);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_DAMPING_OVERFLOW);
    // There are 30 solves under a limit of 5 iterations: a retry with higher damping after a
    // rejected step does not use up an iteration.
    EXPECT_EQ(o.info[SPLM_INFO_LINEAR_SOLVES], 30.0);
    EXPECT_EQ(o.p, std::vector<double>({0.3, 0.3}));
}

TEST(SplmCoreTest, EmptyColumnIsReportedInsteadOfEndingTheProcess)
{
    Shifted s{{1.0, 2.0, 3.0}};
    // Residual 1 is then the constant 1 and row 1 of the Jacobian is empty, which leaves a zero on
    // the diagonal of the normal equations. The solver has to return with p unchanged even for the
    // two variables it could have moved.
    s.emptyColumn = 1;
    const Outcome o = run(s, {0.0, 0.0, 0.0}, 10, nullptr);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.info[SPLM_INFO_REASON], SPLM_STOP_EMPTY_COLUMN);
    EXPECT_EQ(o.p, std::vector<double>({0.0, 0.0, 0.0}));
}

TEST(SplmCoreTest, AllParametersConstantStopsOnGradient)
{
    Shifted s{{1.0, 2.0}};
    std::vector<double> p{0.0, 0.0};
    double info[SPLM_INFO_SIZE];
    const int k =
        splm_run_jac_crs(shiftedResiduals, shiftedJacobian, p.data(), nullptr, 2, 2, 2, 2, -1, 10, nullptr, info, &s);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(info[SPLM_INFO_REASON], SPLM_STOP_SMALL_GRADIENT);
}

namespace {

int shiftedJacobianColumns(double*, splm_ccsm* jac, int nvars, int nobs, void*)
{
    jac->nr = nobs;
    jac->nc = nvars;
    // Runs to nvars inclusive, because the extra pointer marks the end of the last column.
    for (int j = 0; j <= nvars; ++j)
        jac->columnPointers[j] = j;
    for (int j = 0; j < nvars; ++j) {
        jac->rowIndices[j] = j;
        jac->values[j] = 1.0;
    }
    jac->nnz = nvars;
    return SPLM_EVALUATED;
}

} // namespace

TEST(SplmCoreTest, ColumnDriverReachesTheSameStep)
{
    Shifted s{{0.5, -1.0, 2.0}};
    std::vector<double> p{0.0, 0.0, 0.0};
    double info[SPLM_INFO_SIZE];
    // One iteration has to give c / 1.001 again, the same numbers as the row driver, so the
    // storage form does not influence the step.
    EXPECT_EQ(splm_run_jac_ccs(shiftedResiduals, shiftedJacobianColumns, p.data(), nullptr, 3, 0, 3, 3, -1, 1, nullptr,
                               info, &s),
              1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[size_t(i)], s.c[size_t(i)] / 1.001, 1e-15);
}

namespace {

// Chained Rosenbrock residuals: r_2i = 10 (p_i+1 - p_i^2), r_2i+1 = 1 - p_i.
int rosenbrockResiduals(double* p, double* hx, int nvars, int, void*)
{
    // Fills 2 (nvars - 1) residuals, all of which vanish when every p is 1.
    for (int i = 0; i + 1 < nvars; ++i) {
        hx[2 * i] = 10.0 * (p[i + 1] - p[i] * p[i]);
        hx[2 * i + 1] = 1.0 - p[i];
    }
    return SPLM_EVALUATED;
}

// Structure only: row 2i holds columns i and i + 1, row 2i + 1 column i.
int rosenbrockStructure(double*, splm_crsm* jac, int nvars, int nobs, void*)
{
    jac->nr = nobs;
    jac->nc = nvars;
    int k = 0;
    // Three entries per i, with columns ascending inside a row: the row pointers run 0, 2, 3, 5, 6
    // and so on, and the total is 3 (nvars - 1).
    for (int i = 0; i + 1 < nvars; ++i) {
        jac->rowPointers[2 * i] = k;
        jac->columnIndices[k++] = i;
        jac->columnIndices[k++] = i + 1;
        jac->rowPointers[2 * i + 1] = k;
        jac->columnIndices[k++] = i;
    }
    jac->rowPointers[nobs] = k;
    jac->nnz = k;
    return SPLM_EVALUATED;
}

} // namespace

TEST(SplmCoreTest, FiniteDifferenceDriversReachTheRosenbrockMinimum)
{
    // For 8 variables this gives 14 residuals and 21 stored entries.
    const int n = 8, nobs = 2 * (n - 1), jnnz = 3 * (n - 1);
    // The sign of delta chooses the scheme in sparseLM: positive for forward differences, negative
    // for central ones.
    for (double delta : {1e-7, -1e-6}) {
        for (bool discover : {false, true}) {
            std::vector<double> p(n);
            for (int i = 0; i < n; ++i)
                p[size_t(i)] = i % 2 == 0 ? -1.2 : 1.0;
            const double opts[6] = {1e-3, 1e-12, 1e-14, 1e-20, delta, 1.0};
            double info[SPLM_INFO_SIZE];
            // Without a structure callback and with an entry count of 0 the driver has to find the
            // sparsity pattern by itself; both ways must reach the same minimum.
            const int k = splm_run_fdiff_crs(rosenbrockResiduals, discover ? nullptr : rosenbrockStructure, p.data(),
                                             nullptr, n, 0, nobs, discover ? 0 : jnnz, -1, 1000, opts, info, nullptr);
            EXPECT_GE(k, 0) << delta << " " << discover;
            for (double v : p)
                EXPECT_NEAR(v, 1.0, 1e-5) << delta << " " << discover;
            EXPECT_GT(info[SPLM_INFO_FUNCTION_EVALUATIONS], info[SPLM_INFO_ITERATIONS]);
        }
    }
}

TEST(SplmCoreTest, DifferencesPerturbColumnsWithoutSharedRowsTogether)
{
    // Rosenbrock structure of 5 variables: columns i and i + 2 share no row.
    const int n = 5, nobs = 8;
    // Only the pattern is allocated here. It is turned into column form first and gets its values
    // afterwards, since the differencing routine fills an existing column structure.
    splm_crsm rows{};
    ASSERT_EQ(splm_crsm_alloc_novalues(&rows, nobs, n, 12), 0);
    rosenbrockStructure(nullptr, &rows, n, nobs, nullptr);
    splm_ccsm jac{};
    ASSERT_EQ(splm_crsm2ccsm(&rows, &jac), 0);
    ASSERT_EQ(splm_ccsm_alloc_values(&jac), 0);
    std::vector<double> p{0.3, -0.5, 0.8, 1.1, -0.2}, fp(nobs), scratch(nobs);
    rosenbrockResiduals(p.data(), fp.data(), n, nobs, nullptr);
    splm_fdiff_context ctx{1e-7, 1, fp.data(), scratch.data(), rosenbrockResiduals, 0, nullptr};
    splm_fdiff_jac_ccs(p.data(), &jac, n, nobs, &ctx);
    // Columns of one group touch different rows, so a changed residual can be traced back to a
    // single variable. One evaluation per group is enough, 2 instead of 5.
    EXPECT_EQ(ctx.evaluations, 2); // groups {0, 2, 4} and {1, 3}
    for (int j = 0; j < n; ++j)
        for (int q = jac.columnPointers[j]; q < jac.columnPointers[j + 1]; ++q) {
            const int r = jac.rowIndices[q];
            const int i = r / 2;
            // Odd rows are 1 - p_i. In an even row, column i gives -20 p_i and column i + 1 gives
            // 10: for row 2, column 1 this is -20 times -0.5, which is 10.
            double expected = r % 2 == 1 ? -1.0 : (j == i ? -20.0 * p[size_t(i)] : 10.0);
            // Forward steps are 1e-4 |p_j|: the error is 10 times that.
            EXPECT_NEAR(jac.values[q], expected, 2e-3 * std::fabs(p[size_t(j)]) + 1e-5) << r << "," << j;
        }
    splm_ccsm_free(&jac);
    splm_crsm_free(&rows);
}
