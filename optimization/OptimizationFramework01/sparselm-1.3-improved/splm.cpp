// The damped Gauss-Newton (Levenberg-Marquardt) core for sparse Jacobians
// and its drivers.
#include "splm.h"

#include "optimization/BlasThreads.h"
#include "optimization/SerialOpenMpScope.h"
#include "services/threads/LateRelease.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const solverNames[] = {"**unused**", "CHOLMOD", "CSPARSE", "LDL",     "UMFPACK", "MA77",    "MA57", "MA47",
                                   "MA27",       "PARDISO", "DSS",     "SuperLU", "TAUCS",   "SPOOLES", "MUMPS"};

// A near-singular system shows as a step this many times larger than p.
const double singularStepFactor = 1e-24;

// Everything one run allocates, released in one place whatever the exit.
struct Run
{
    double* work = nullptr; // e, hx, jte, dp, pdp back to back
    double* e = nullptr;    // the residual x - f(p)
    double* hx = nullptr;   // f(p), or f(p + dp) during a trial
    double* jte = nullptr;  // the gradient J^T e
    double* dp = nullptr;   // the step, also the next solve's warm start
    double* pdp = nullptr;  // the trial point p + dp
    double** diagonal = nullptr;
    splm_crsm jacRows{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_ccsm jacColumns{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_cholmod_state* solver = nullptr;
    splm_normal_eqs_work* normalWork = nullptr;
    splm_pcg_work* pcg = nullptr;
    double* fdiffScratch = nullptr;
    // The Jacobian in columns: the caller's function, or differences over
    // the caller's structure.
    splm_fdiff_context fdiff{};
    splm_jac_ccs_func columnJacobian = nullptr;
    void* jacobianData = nullptr;

    // A state kept across runs, which takes the normal matrix at the end.
    splm_cholmod_state** keptSolver = nullptr;

    ~Run()
    {
        std::free(work);
        std::free(fdiffScratch);
        std::free(diagonal);
        if (jacRows.rowPointers)
            splm_crsm_free(&jacRows);
        if (jacColumns.columnPointers)
            splm_ccsm_free(&jacColumns);
        if (AtA.columnPointers && keptSolver && *keptSolver)
            splm_cholmod_keep_normal_matrix(*keptSolver, &AtA);
        if (AtA.columnPointers)
            splm_ccsm_free(&AtA);
        if (solver)
            splm_Axb_CHOLMOD(nullptr, nullptr, &solver, 3, nullptr);
        splm_normal_eqs_work_free(&normalWork);
        splm_pcg_work_free(&pcg);
    }

    // The normal equations' work: kept with a state the caller keeps across
    // runs (successive runs often share the Jacobian's structure), else this
    // run's own. Null on exhausted memory.
    splm_normal_eqs_work** normalEquationsWork(splm_run_extras* extras)
    {
        return extras->keptSolver ? splm_cholmod_normal_work(extras->keptSolver) : &normalWork;
    }
};

int stopFromSolve(int result)
{
    switch (result) {
    case SPLM_AXB_ANALYSIS_FAILED:
        return SPLM_STOP_ANALYSIS_FAILED;
    case SPLM_AXB_OUT_OF_MEMORY:
        return SPLM_STOP_OUT_OF_MEMORY;
    case SPLM_AXB_CANCELLED:
        return SPLM_STOP_CANCELLED;
    default:
        return SPLM_STOP_INVALID_ARGUMENTS;
    }
}

bool failedRun(int stop)
{
    return stop == SPLM_STOP_SINGULAR || stop == SPLM_STOP_INVALID_VALUES || stop >= SPLM_STOP_OUT_OF_MEMORY;
}

void reportArgumentError(double* info, int stop)
{
    if (!info)
        return;
    for (int i = 0; i < SPLM_INFO_SIZE; ++i)
        info[i] = 0.0;
    info[SPLM_INFO_REASON] = stop;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets the run's stop to cancelled when a part of the run reported that the
// cancel cut it short (or the request was read); returns cutShort.
bool stopAsCancelledIf(bool cutShort, int* stop)
{
    if (cutShort)
        *stop = SPLM_STOP_CANCELLED;
    return cutShort;
}

bool structureReady(const splm_ccsm& AtA, int m)
{
    return AtA.nnz >= 0 && AtA.columnPointers && AtA.rowIndices && AtA.values && AtA.nc == m && AtA.nr == m;
}

} // namespace

int splm_Axb_CHOLMOD_threads(const splm_ccsm* A, double* b, splm_cholmod_state** state, int mode, double* x,
                             int blasThreads)
{
    const int threads = blasThreads < 0 ? SparseLMBackend::blasThreadsForLoad(-blasThreads) : blasThreads;
    SparseLMBackend::BlasThreadScope blas(threads);
    SparseLMBackend::SerialOpenMpScope serialTeams;
    return splm_Axb_CHOLMOD(A, b, state, mode, x);
}

double splm_diff_sqnorm(double* e, const double* x, const double* y, int n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int u = 0; u < 8; ++u)
            e[i + u] = x[i + u] - y[i + u];
        s0 += e[i] * e[i] + e[i + 4] * e[i + 4];
        s1 += e[i + 1] * e[i + 1] + e[i + 5] * e[i + 5];
        s2 += e[i + 2] * e[i + 2] + e[i + 6] * e[i + 6];
        s3 += e[i + 3] * e[i + 3] + e[i + 7] * e[i + 7];
    }
    for (; i < n; ++i) {
        e[i] = x[i] - y[i];
        s0 += e[i] * e[i];
    }
    return (s0 + s1) + (s2 + s3);
}

double splm_neg_sqnorm(double* e, const double* y, int n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int u = 0; u < 8; ++u)
            e[i + u] = -y[i + u];
        s0 += y[i] * y[i] + y[i + 4] * y[i + 4];
        s1 += y[i + 1] * y[i + 1] + y[i + 5] * y[i + 5];
        s2 += y[i + 2] * y[i + 2] + y[i + 6] * y[i + 6];
        s3 += y[i + 3] * y[i + 3] + y[i + 7] * y[i + 7];
    }
    for (; i < n; ++i) {
        e[i] = -y[i];
        s0 += y[i] * y[i];
    }
    return (s0 + s1) + (s2 + s3);
}

void splm_default_AtA_pattern(splm_crsm* jac, int nconvars, splm_ccsm* AtA, int lower, void*)
{
    if (splm_setup_AtA_crsA(jac, nconvars, AtA, lower) != 0 && AtA->columnPointers)
        splm_ccsm_free(AtA);
}

int splm_core(splm_residual_func func, const splm_jacobian_funcs* jac, int jacType, splm_ata_pattern_func pattern,
              double* p, const double* x, int nvars, int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax,
              const double* opts, double* info, void* adata, splm_iteration_func iteration)
{
    return splm_core_extras(func, jac, jacType, pattern, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz, itmax, opts, info,
                            adata, iteration, nullptr);
}

namespace {

// The problem as the caller gave it and the knobs read from opts; fixed for
// the run.
struct Problem
{
    splm_residual_func func = nullptr;
    const splm_jacobian_funcs* jac = nullptr;
    splm_ata_pattern_func pattern = nullptr;
    double* p = nullptr;
    const double* x = nullptr;
    int nvars = 0;
    int nconvars = 0;
    int nobs = 0;
    int m = 0; // the unknowns that change: nvars - nconvars
    void* adata = nullptr;
    splm_run_extras* extras = nullptr;
    bool byRows = false;    // the Jacobian comes in rows
    bool discover = false;  // its structure is found by differences
    bool iterative = false; // steps are solved by conjugate gradients
    double tau = 1e-3, eps1 = 1e-12, eps2 = 1e-12, eps3 = 1e-12, delta = 1e-6;
    double eps2Squared = 0.0;
    double singularFloor = 0.0;
};

// Where the iteration stands: the damping, the norms, the counts and the
// reason to stop (0 while it goes on).
struct State
{
    int k = 0;
    int nu = 2;
    int stop = 0;
    int linearSolves = 0;
    int jacobianEvaluations = 0;
    int nfev = 0;
    double mu = 0.0;
    double pSqNorm = 0.0;
    double initialSqNorm = 0.0;
    double pNorm = 0.0; // |p|^2 over the unknowns that change
    double jteInf = 0.0;
    double dpSqNorm = DBL_MAX;
    double maxDiagonal = DBL_MIN;
    double dampingOnDiagonal = 0.0;
    // Large systems of a Jacobian in rows not much larger than the lower
    // triangle of J^T J: J^T J is never formed (decided at the first
    // iteration).
    bool matrixFree = false;
};

// What one trial step came to.
enum class Trial
{
    Stopped,
    Accepted,
    Rejected
};

// Checks the sizes, the functions and the Jacobian's type; false after a
// message on stderr.
bool validArguments(splm_residual_func func, const splm_jacobian_funcs* jac, int jacType, const double* p, int nvars,
                    int nconvars, int nobs, int Jnnz)
{
    if (nobs < nvars) {
        std::fprintf(stderr,
                     "splm_core(): cannot solve a problem with fewer measurements [%d] than "
                     "unknowns [%d]\n",
                     nobs, nvars);
        return false;
    }
    if (nconvars < 0 || nconvars > nvars) {
        std::fprintf(stderr,
                     "splm_core(): number of variables to be kept constant must be non negative "
                     "([%d])\n",
                     nconvars);
        return false;
    }
    if (!func || !p || !jac || jacType < 0 || jacType > 2) {
        std::fprintf(stderr, "splm_core(): invalid residual function, parameters or Jacobian type\n");
        return false;
    }
    const bool haveJacobianFunction = jac->ccs || jac->crs;
    if (!haveJacobianFunction && jacType == 0) {
        std::fprintf(stderr, "splm_core(): a function computing the Jacobian should be supplied!\n");
        return false;
    }
    if (!haveJacobianFunction)
        std::fprintf(stderr, "\n*** warning: requested attempt to discover the Jacobian's nonzero "
                             "pattern might fail quietly in splm_core()!\n");
    if (haveJacobianFunction && Jnnz <= 0) {
        std::fprintf(stderr,
                     "splm_core(): invalid Jacobian size speficied, number of nonzero elements "
                     "must be positive! [%d]\n",
                     Jnnz);
        return false;
    }
    return true;
}

// Reads tau, the three thresholds, the difference step and the solver from
// opts; false after a message when the solver is not CHOLMOD.
bool readOptions(const double* opts, Problem& pr)
{
    int solverNumber = 1;
    if (opts) {
        pr.delta = opts[4];
        pr.tau = std::fabs(opts[0]);
        pr.eps1 = std::fabs(opts[1]);
        pr.eps2 = std::fabs(opts[2]);
        pr.eps3 = std::fabs(opts[3]);
        solverNumber = std::isfinite(opts[5]) ? int(opts[5]) : -1;
    }
    if (solverNumber != 1) {
        if (solverNumber >= 2 && solverNumber <= 14)
            std::fprintf(stderr, "\n*** unsupported sparse direct solver \"%s\" specified to splm_core()\n\n",
                         solverNames[solverNumber]);
        else
            std::fprintf(stderr, "\n*** unknown sparse direct solver \"%d\" specified to splm_core()\n\n",
                         solverNumber);
        return false;
    }
    pr.eps2Squared = pr.eps2 * pr.eps2;
    // With eps2 = 0 and p = 0 (every start of a deformation) any step would
    // count as near-singular; keep the test meaningful with a tiny floor.
    pr.singularFloor = pr.eps2 > 0.0 ? pr.eps2 : DBL_EPSILON;
    return true;
}

// Allocates the work vectors and the storage of J and J^T J, and sets up the
// finite differences; 0, or -1 on exhausted memory.
int allocateRun(const Problem& pr, int jacType, int Jnnz, int JtJnnz, Run& run, State& s)
{
    const int nobs = pr.nobs, nvars = pr.nvars, m = pr.m;
    const size_t workSize = 2 * size_t(nobs) + 3 * size_t(nvars);
    run.work = static_cast<double*>(splm_malloc_or_report(__FILE__, __LINE__, workSize * sizeof(double)));
    run.diagonal = static_cast<double**>(
        splm_malloc_or_report(__FILE__, __LINE__, size_t(nvars > 0 ? nvars : 1) * sizeof(double*)));
    int allocated = (run.work && run.diagonal) ? 0 : -1;
    run.e = run.work;
    run.hx = run.e + nobs;
    run.jte = run.hx + nobs;
    run.dp = run.jte + nvars;
    run.pdp = run.dp + nvars;
    if (run.work)
        std::memset(run.dp, 0, sizeof(double) * size_t(nvars)); // the first warm start
    if (allocated == 0 && jacType != 0) {
        run.fdiffScratch = static_cast<double*>(
            splm_malloc_or_report(__FILE__, __LINE__, size_t(nobs > 0 ? nobs : 1) * sizeof(double)));
        allocated = run.fdiffScratch ? 0 : -1;
    }
    if (allocated == 0) {
        if (pr.byRows)
            allocated = splm_crsm_alloc(&run.jacRows, nobs, nvars, Jnnz);
        else if (pr.discover) {
            allocated = splm_discover_jacobian_structure(pr.func, pr.p, nvars, nobs, Jnnz, pr.delta, run.hx,
                                                         run.fdiffScratch, &run.jacColumns, &s.nfev, pr.adata);
            JtJnnz = -1;
        } else
            allocated = splm_ccsm_alloc(&run.jacColumns, nobs, nvars, Jnnz);
    }
    if (allocated == 0 && JtJnnz > 0) {
        const int half = (JtJnnz - m) >= 0 ? (JtJnnz - m) / 2 : -((m - JtJnnz + 1) / 2);
        allocated = splm_ccsm_alloc(&run.AtA, m, m, m + half);
    }
    // Finite differences: take the structure from the caller's function once,
    // then let every Jacobian call difference over it.
    run.columnJacobian = pr.jac->ccs;
    run.jacobianData = pr.adata;
    run.fdiff = {std::fabs(pr.delta), pr.delta > 0.0 ? 1 : 0, run.hx, run.fdiffScratch, pr.func, 0, pr.adata};
    if (allocated == 0 && jacType != 0) {
        std::fprintf(stderr, "\n*** warning: no analytic Jacobian function supplied to splm_core(), "
                             "performance will suffer!\n\n");
        if (pr.jac->ccs) {
            pr.jac->ccs(pr.p, &run.jacColumns, nvars, nobs, pr.adata);
        } else if (pr.jac->crs) {
            splm_crsm structure{};
            allocated = splm_crsm_alloc_novalues(&structure, nobs, nvars, Jnnz);
            if (allocated == 0) {
                pr.jac->crs(pr.p, &structure, nvars, nobs, pr.adata);
                allocated = splm_crsm2ccsm(&structure, &run.jacColumns);
                splm_crsm_free(&structure);
            }
        }
        run.columnJacobian = splm_fdiff_jac_ccs;
        run.jacobianData = &run.fdiff;
    }
    return allocated;
}

// |e|^2 of the residual in hx, e = x - hx (or -hx without x).
double residualSqNorm(const Problem& pr, Run& run)
{
    return pr.x ? splm_diff_sqnorm(run.e, pr.x, run.hx, pr.nobs) : splm_neg_sqnorm(run.e, run.hx, pr.nobs);
}

// Evaluates the residual at the start.
void evaluateStart(const Problem& pr, Run& run, State& s)
{
    const int evaluated = pr.func(pr.p, run.hx, pr.nvars, pr.nobs, pr.adata);
    ++s.nfev;
    if (stopAsCancelledIf(evaluated == SPLM_EVALUATION_CANCELLED, &s.stop))
        return;
    s.pSqNorm = residualSqNorm(pr, run);
    s.initialSqNorm = s.pSqNorm;
    // A start that is already non-finite would only reject steps until the
    // damping overflows: say so at once.
    if (!std::isfinite(s.pSqNorm))
        s.stop = SPLM_STOP_INVALID_VALUES;
}

// Stops once the residual is small enough.
bool residualLargeEnough(const Problem& pr, State& s)
{
    if (s.pSqNorm <= pr.eps3) {
        s.stop = SPLM_STOP_SMALL_RESIDUAL;
        return false;
    }
    return true;
}

// Takes J^T J's structure from the pattern function; stops when it is
// missing or does not fit the unknowns.
bool takeNormalStructure(const Problem& pr, Run& run, State& s)
{
    pr.pattern(&run.jacRows, pr.nconvars, &run.AtA, 1, pr.adata);
    if (!structureReady(run.AtA, pr.m)) {
        s.stop = run.AtA.columnPointers ? SPLM_STOP_PATTERN_MISMATCH : SPLM_STOP_OUT_OF_MEMORY;
        return false;
    }
    return true;
}

// At the first iteration of an iterative run: takes J^T J's structure and
// decides whether the run goes without J^T J.
bool chooseMatrixFree(const Problem& pr, Run& run, State& s)
{
    // A product through J and J^T reads J once; one with the lower
    // triangle of J^T J reads each of its entries twice, through an index.
    // But forming J^T J costs every row's entries squared, scattered,
    // at every iteration, and an iteration takes a few products only
    // (four or five on average on real heads): measured on wraps, going
    // without J^T J is as fast or faster wherever J holds up to about
    // seven times the lower triangle's entries (a deformation graph's
    // coarsest level), and it never takes J^T J's memory.
    const auto freeFor = [&](double lowerEntries) { return double(run.jacRows.nnz) <= 8.0 * lowerEntries; };
    if (pr.extras->lowerNonzeros >= 0) {
        // Known ahead: a run without J^T J never takes its memory.
        s.matrixFree = freeFor(double(pr.extras->lowerNonzeros));
        return s.matrixFree || takeNormalStructure(pr, run, s);
    }
    if (!takeNormalStructure(pr, run, s))
        return false;
    s.matrixFree = freeFor(double(run.AtA.columnPointers[pr.m]));
    if (s.matrixFree)
        splm_ccsm_free(&run.AtA);
    return true;
}

// Without J^T J: forms J^T e, the preconditioner's blocks and the largest
// diagonal entry from the rows.
bool prepareMatrixFree(const Problem& pr, Run& run, State& s)
{
    int empty = -1;
    const int prepared =
        splm_pcg_jacobian_prepare(&run.jacRows, pr.nconvars, pr.extras->iterative->blockSize, run.e,
                                  run.jte + pr.nconvars, &s.maxDiagonal, &empty, &run.pcg, pr.extras->cancel);
    if (stopAsCancelledIf(prepared == SPLM_AXB_CANCELLED, &s.stop))
        return false;
    if (prepared != 0) {
        s.stop = SPLM_STOP_OUT_OF_MEMORY;
        return false;
    }
    if (empty >= 0) {
        std::fprintf(stderr,
                     "splm_core(): Hessian's column %d is empty, the corresponding Jacobian column is "
                     "also empty?\n",
                     pr.nconvars + empty);
        s.stop = SPLM_STOP_EMPTY_COLUMN;
        return false;
    }
    return true;
}

// Forms J^T J and J^T e from the rows, taking J^T J's structure at the first
// iteration.
bool formNormalEquationsFromRows(const Problem& pr, Run& run, State& s)
{
    const int nconvars = pr.nconvars;
    if (s.k == 0 && !pr.iterative && !takeNormalStructure(pr, run, s))
        return false;
    splm_normal_eqs_work** normalWork = run.normalEquationsWork(pr.extras);
    const Velm::CancelToken& cancel = pr.extras->cancel;
    int skipped = normalWork ? splm_normal_eqs_crsA_kept(&run.jacRows, nconvars, &run.AtA, 1, run.e, run.jte + nconvars,
                                                         normalWork, cancel)
                             : -1;
    // A pass cut short by the cancel is incomplete: its count of pairs outside the
    // structure says nothing.
    if (stopAsCancelledIf(skipped == SPLM_NORMAL_EQS_CANCELLED, &s.stop))
        return false;
    if (skipped < 0) {
        s.stop = SPLM_STOP_OUT_OF_MEMORY;
        return false;
    }
    if (skipped > 0 && s.k == 0) {
        // The caller's structure misses couplings of this Jacobian: a
        // matrix without them would give wrong steps, so derive the
        // structure from the Jacobian itself.
        std::fprintf(stderr,
                     "splm_core(): the J^T J structure misses %d coupled pairs of the "
                     "Jacobian; using the Jacobian's own structure\n",
                     skipped);
        splm_ccsm_free(&run.AtA);
        if (splm_setup_AtA_crsA(&run.jacRows, nconvars, &run.AtA, 1) != 0 || !structureReady(run.AtA, pr.m)) {
            s.stop = SPLM_STOP_OUT_OF_MEMORY;
            return false;
        }
        skipped = splm_normal_eqs_crsA_kept(&run.jacRows, nconvars, &run.AtA, 1, run.e, run.jte + nconvars, normalWork,
                                            cancel);
        if (stopAsCancelledIf(skipped == SPLM_NORMAL_EQS_CANCELLED, &s.stop))
            return false;
        if (skipped < 0) {
            s.stop = SPLM_STOP_OUT_OF_MEMORY;
            return false;
        }
    }
    if (skipped > 0) {
        std::fprintf(stderr,
                     "splm_core(): the Jacobian's structure changed during the run (%d "
                     "pairs outside J^T J)\n",
                     skipped);
        s.stop = SPLM_STOP_PATTERN_MISMATCH;
        return false;
    }
    return true;
}

// Evaluates the Jacobian in rows and forms the normal equations from it (or,
// without J^T J, what the products with J need).
bool normalEquationsFromRows(const Problem& pr, Run& run, State& s)
{
    const int evaluated = pr.jac->crs(pr.p, &run.jacRows, pr.nvars, pr.nobs, pr.adata);
    ++s.jacobianEvaluations;
    if (stopAsCancelledIf(evaluated == SPLM_EVALUATION_CANCELLED, &s.stop))
        return false;
    const auto normalStart = std::chrono::steady_clock::now();
    if (s.k == 0 && pr.iterative && !chooseMatrixFree(pr, run, s))
        return false;
    if (s.matrixFree ? !prepareMatrixFree(pr, run, s) : !formNormalEquationsFromRows(pr, run, s))
        return false;
    pr.extras->normalEquationsSeconds += secondsSince(normalStart);
    return true;
}

// Evaluates the Jacobian in columns (analytic or by differences) and forms
// J^T J and J^T e from it.
bool normalEquationsFromColumns(const Problem& pr, Run& run, State& s)
{
    const int evaluated = run.columnJacobian(pr.p, &run.jacColumns, pr.nvars, pr.nobs, run.jacobianData);
    ++s.jacobianEvaluations;
    if (stopAsCancelledIf(evaluated == SPLM_EVALUATION_CANCELLED, &s.stop))
        return false;
    const auto normalStart = std::chrono::steady_clock::now();
    const int hidden = splm_ccsm_hide_leading_cols(&run.jacColumns, pr.nconvars);
    int status = 0;
    if (s.k == 0)
        status = splm_setup_AtA_ccsA(&run.jacColumns, &run.AtA, 1);
    if (status == 0 && !structureReady(run.AtA, pr.m))
        status = -1;
    if (status == 0)
        status = splm_calc_AtA_ccsA(&run.jacColumns, &run.AtA, 1);
    if (status == 0)
        splm_gradient_ccsA(&run.jacColumns, run.e, run.jte + pr.nconvars);
    splm_ccsm_restore_leading_cols(&run.jacColumns, pr.nconvars, hidden);
    if (status != 0) {
        s.stop = SPLM_STOP_OUT_OF_MEMORY;
        return false;
    }
    pr.extras->normalEquationsSeconds += secondsSince(normalStart);
    return true;
}

// Evaluates the Jacobian at p and the normal equations, J^T J (undamped) and
// the gradient J^T e.
bool evaluateNormalEquations(const Problem& pr, Run& run, State& s)
{
    if (!(pr.byRows ? normalEquationsFromRows(pr, run, s) : normalEquationsFromColumns(pr, run, s)))
        return false;
    s.dampingOnDiagonal = 0.0;
    return true;
}

// Takes the gradient's largest entry and |p|^2; stops on a gradient that is
// not finite or small enough.
bool gradientLargeEnough(const Problem& pr, Run& run, State& s)
{
    const double* jte = run.jte;
    s.jteInf = 0.0;
    double pNorm = 0.0;
    for (int i = pr.nconvars; i < pr.nvars; ++i) {
        const double g = std::fabs(jte[i]);
        if (!(g <= s.jteInf))
            s.jteInf = g; // NaN sticks
        pNorm += pr.p[i] * pr.p[i];
    }
    s.pNorm = pNorm;
    if (!std::isfinite(s.jteInf)) {
        s.stop = SPLM_STOP_INVALID_VALUES;
        return false;
    }
    if (s.jteInf <= pr.eps1) {
        s.dpSqNorm = 0.0;
        s.stop = SPLM_STOP_SMALL_GRADIENT;
        return false;
    }
    return true;
}

// At the first iteration: zeroes the fixed unknowns' gradient and finds J^T
// J's diagonal entries, which the damping is added to.
bool locateDiagonal(const Problem& pr, Run& run, State& s)
{
    const int nconvars = pr.nconvars;
    if (s.matrixFree) {
        for (int i = 0; i < nconvars; ++i)
            run.jte[i] = 0.0;
        return true;
    }
    for (int i = 0; i < nconvars; ++i) {
        run.jte[i] = 0.0;
        run.diagonal[i] = nullptr;
    }
    for (int j = 0; j < pr.m; ++j) {
        const int begin = run.AtA.columnPointers[j], end = run.AtA.columnPointers[j + 1];
        const int at = splm_ccsm_find(&run.AtA, j, j);
        if (begin == end || at < 0) {
            if (begin == end)
                std::fprintf(stderr,
                             "splm_core(): Hessian's column %d is empty, the "
                             "corresponding Jacobian column is also empty?\n",
                             nconvars + j);
            else
                std::fprintf(stderr, "splm_core(): Hessian's column %d lacks its diagonal\n", nconvars + j);
            s.stop = begin == end ? SPLM_STOP_EMPTY_COLUMN : SPLM_STOP_PATTERN_MISMATCH;
            return false;
        }
        run.diagonal[nconvars + j] = run.AtA.values + at;
    }
    return true;
}

// Takes J^T J's largest diagonal entry; the first damping is tau times it.
void scaleDamping(const Problem& pr, Run& run, State& s)
{
    if (!s.matrixFree) {
        s.maxDiagonal = DBL_MIN;
        for (int j = pr.nconvars; j < pr.nvars; ++j)
            if (*run.diagonal[j] > s.maxDiagonal)
                s.maxDiagonal = *run.diagonal[j];
    } else if (!(s.maxDiagonal > DBL_MIN)) {
        s.maxDiagonal = DBL_MIN;
    }
    if (s.k == 0)
        s.mu = pr.tau * s.maxDiagonal;
}

// Adds increment to J^T J's diagonal (the products without J^T J add mu
// themselves).
void addDamping(const Problem& pr, Run& run, State& s, double increment)
{
    if (!s.matrixFree)
        for (int j = pr.nconvars; j < pr.nvars; ++j)
            *run.diagonal[j] += increment;
    s.dampingOnDiagonal += increment;
}

// Solves the damped system for dp by preconditioned conjugate gradients,
// warm-started from the last dp.
int solveByConjugateGradients(const Problem& pr, Run& run, State& s, double* stepDotResidual)
{
    splm_run_extras* extras = pr.extras;
    splm_pcg_outcome outcome{};
    splm_pcg_settings pcg = *extras->iterative;
    pcg.cancel = extras->cancel;
    const int nconvars = pr.nconvars;
    const int solved = s.matrixFree
                           ? splm_pcg_solve_jacobian(&run.jacRows, nconvars, s.mu, run.jte + nconvars,
                                                     run.dp + nconvars, &pcg, &run.pcg, &outcome)
                           : splm_pcg_solve(&run.AtA, run.jte + nconvars, run.dp + nconvars, &pcg, &run.pcg, &outcome);
    *stepDotResidual = outcome.stepDotResidual;
    ++extras->iterativeSolves;
    extras->iterativeIterations += outcome.iterations;
    if (solved == SPLM_AXB_NOT_POSITIVE_DEFINITE)
        ++extras->iterativeFailures;
    return solved;
}

// Solves the damped system (J^T J + mu I) dp = J^T e; the solver's status.
// stepDotResidual is dp'r, r the residual an inexact solve leaves.
int solveDampedStep(const Problem& pr, Run& run, State& s, double* stepDotResidual)
{
    splm_run_extras* extras = pr.extras;
    // A state kept by the caller is checked against this run's
    // structure once; later systems of the run share it.
    const auto solveStart = std::chrono::steady_clock::now();
    int solved = 0;
    *stepDotResidual = 0.0;
    if (pr.iterative) {
        solved = solveByConjugateGradients(pr, run, s, stepDotResidual);
    } else {
        const int mode = s.linearSolves == 0 ? (extras->keptSolver ? 4 : 1) : 2;
        // One factorisation cannot be interrupted: CHOLMOD offers no way to
        // stop it. The cancel is read just before it (findAcceptableStep),
        // so a cancel waits for at most the one under way; whoever must end
        // sooner (the application's shutdown) bounds the wait on its own.
        solved = splm_Axb_CHOLMOD_threads(&run.AtA, run.jte + pr.nconvars,
                                          extras->keptSolver ? extras->keptSolver : &run.solver, mode,
                                          run.dp + pr.nconvars, extras->blasThreads);
    }
    extras->linearSolveSeconds += secondsSince(solveStart);
    ++s.linearSolves;
    return solved;
}

// Forms the trial point p + dp; stops on a step too small to matter or so
// large that the system was near singular.
bool formTrialPoint(const Problem& pr, Run& run, State& s)
{
    double* dp = run.dp;
    for (int i = 0; i < pr.nconvars; ++i)
        dp[i] = 0.0;
    double dpSqNorm = 0.0;
    for (int i = 0; i < pr.nvars; ++i) {
        run.pdp[i] = pr.p[i] + dp[i];
        dpSqNorm += dp[i] * dp[i];
    }
    s.dpSqNorm = dpSqNorm;
    if (dpSqNorm <= pr.eps2Squared * s.pNorm) {
        s.stop = SPLM_STOP_SMALL_STEP;
        return false;
    }
    if (dpSqNorm >= (pr.singularFloor + s.pNorm) / singularStepFactor) {
        s.stop = SPLM_STOP_SINGULAR;
        return false;
    }
    return true;
}

// Takes the trial point when both the residual and the model fall, and
// lowers the damping by the gain ratio; false leaves p as it is.
bool acceptOnGain(const Problem& pr, Run& run, State& s, double trialSqNorm, double stepDotResidual)
{
    const double* dp = run.dp;
    const double* jte = run.jte;
    const double mu = s.mu;
    // The gain of the model: dp'(mu dp + J^T e) for an exact
    // solve; an inexact one adds dp'r, r its residual.
    double dL = stepDotResidual;
    for (int i = 0; i < pr.nvars; ++i)
        dL += dp[i] * (mu * dp[i] + jte[i]);
    const double dF = s.pSqNorm - trialSqNorm;
    if (!(dL > 0.0 && dF > 0.0))
        return false;
    const double t = 2.0 * dF / dL - 1.0;
    double factor = 1.0 - t * t * t;
    if (!(factor >= 0.3333333334))
        factor = 0.3333333334;
    s.mu = mu * factor;
    std::memcpy(pr.p, run.pdp, sizeof(double) * size_t(pr.nvars));
    s.pSqNorm = trialSqNorm;
    s.nu = 2;
    return true;
}

// Evaluates the residual at p + dp and takes the step if it pays.
Trial tryStep(const Problem& pr, Run& run, State& s, double stepDotResidual)
{
    if (!formTrialPoint(pr, run, s))
        return Trial::Stopped;
    const int evaluated = pr.func(run.pdp, run.hx, pr.nvars, pr.nobs, pr.adata);
    ++s.nfev;
    // Residuals cut short by the cancel must not decide on the step.
    if (stopAsCancelledIf(evaluated == SPLM_EVALUATION_CANCELLED, &s.stop))
        return Trial::Stopped;
    const double trialSqNorm = residualSqNorm(pr, run);
    if (!std::isfinite(trialSqNorm)) {
        s.stop = SPLM_STOP_INVALID_VALUES;
        return Trial::Stopped;
    }
    return acceptOnGain(pr, run, s, trialSqNorm, stepDotResidual) ? Trial::Accepted : Trial::Rejected;
}

// After a failed or rejected step: multiplies the damping by nu and doubles
// nu; increment is what the diagonal still lacks. False (with a stop) once nu
// overflows.
bool raiseDamping(State& s, double* increment)
{
    const double raised = s.nu * s.mu;
    *increment = raised - s.mu;
    s.mu = raised;
    if (s.nu >= (1 << 30)) {
        s.stop = SPLM_STOP_DAMPING_OVERFLOW;
        return false;
    }
    s.nu *= 2;
    return true;
}

// Solves damped steps, raising the damping after each failed or rejected
// one, until a step is taken or a stop is set.
void findAcceptableStep(const Problem& pr, Run& run, State& s)
{
    double increment = s.mu;
    for (;;) {
        // Read before every damped solve: a factorisation under way cannot be
        // interrupted, and nothing else reads the request between a rejected
        // step's evaluation and its retry.
        if (stopAsCancelledIf(pr.extras->cancel.isCancelled(), &s.stop))
            return;
        addDamping(pr, run, s, increment);
        double stepDotResidual = 0.0;
        const int solved = solveDampedStep(pr, run, s, &stepDotResidual);
        if (solved < 0) {
            s.stop = stopFromSolve(solved);
            return;
        }
        if (solved == SPLM_AXB_SOLVED && tryStep(pr, run, s, stepDotResidual) != Trial::Rejected)
            return;
        if (!raiseDamping(s, &increment))
            return;
    }
}

// Fills info with the run's summary; J^T J's diagonal gives its damping back
// for the relative mu.
void reportRun(const Problem& pr, Run& run, const State& s, double* info)
{
    info[SPLM_INFO_INITIAL_SQNORM] = s.initialSqNorm;
    info[SPLM_INFO_FINAL_SQNORM] = s.pSqNorm;
    info[SPLM_INFO_GRADIENT_INFNORM] = s.jteInf;
    info[SPLM_INFO_STEP_SQNORM] = s.dpSqNorm;
    double undampedMax = DBL_MIN;
    if (s.linearSolves > 0 && !s.matrixFree) {
        for (int j = pr.nconvars; j < pr.nvars; ++j) {
            *run.diagonal[j] -= s.dampingOnDiagonal;
            if (*run.diagonal[j] > undampedMax)
                undampedMax = *run.diagonal[j];
        }
    } else {
        undampedMax = s.maxDiagonal;
    }
    info[SPLM_INFO_RELATIVE_MU] = s.mu / undampedMax;
    info[SPLM_INFO_ITERATIONS] = s.k;
    info[SPLM_INFO_REASON] = s.stop;
    info[SPLM_INFO_FUNCTION_EVALUATIONS] = s.nfev + run.fdiff.evaluations;
    info[SPLM_INFO_JACOBIAN_EVALUATIONS] = s.jacobianEvaluations;
    info[SPLM_INFO_LINEAR_SOLVES] = s.linearSolves;
}

} // namespace

int splm_core_extras(splm_residual_func func, const splm_jacobian_funcs* jac, int jacType,
                     splm_ata_pattern_func pattern, double* p, const double* x, int nvars, int nconvars, int nobs,
                     int Jnnz, int JtJnnz, int itmax, const double* opts, double* info, void* adata,
                     splm_iteration_func iteration, splm_run_extras* extras)
{
    splm_run_extras unused;
    if (!extras)
        extras = &unused;
    if (!validArguments(func, jac, jacType, p, nvars, nconvars, nobs, Jnnz)) {
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    Problem pr;
    pr.func = func;
    pr.jac = jac;
    pr.p = p;
    pr.x = x;
    pr.nvars = nvars;
    pr.nconvars = nconvars;
    pr.nobs = nobs;
    pr.m = nvars - nconvars;
    pr.adata = adata;
    pr.extras = extras;
    pr.byRows = jacType == 0 && jac->crs && !jac->ccs;
    pr.discover = jacType != 0 && !jac->ccs && !jac->crs;
    pr.pattern = pr.byRows && !pattern ? splm_default_AtA_pattern : pattern;
    pr.iterative = extras->iterative && extras->iterative->minimumOrder > 0 && pr.m >= extras->iterative->minimumOrder;
    if (!readOptions(opts, pr)) {
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }

    // On the heap: a cancelled run's arrays are freed after it has returned.
    auto owned = std::make_unique<Run>();
    Run& run = *owned;
    run.keptSolver = extras->keptSolver;
    State s;
    if (allocateRun(pr, jacType, Jnnz, JtJnnz, run, s) != 0) {
        reportArgumentError(info, SPLM_STOP_OUT_OF_MEMORY);
        return -1;
    }

    evaluateStart(pr, run, s);
    // The core reads the request only before each damped solve: every other
    // part of an iteration that can run long reads it itself and stops with a
    // status (a cancel between iterations meets the Jacobian's evaluation
    // first), and an iteration solves at least once before it can end.
    while (s.k < itmax && s.stop == 0) {
        if (!residualLargeEnough(pr, s) || !evaluateNormalEquations(pr, run, s) || !gradientLargeEnough(pr, run, s)
            || (s.k == 0 && !locateDiagonal(pr, run, s)))
            break;
        scaleDamping(pr, run, s);
        findAcceptableStep(pr, run, s);
        // After a cancel nobody is to hear of the run again.
        if (s.stop == SPLM_STOP_CANCELLED)
            break;
        if (iteration)
            iteration(adata, p, nvars, s.stop);
        ++s.k;
    }

    // The iteration limit names the end only of a run whose last iteration
    // ended normally; a failure in the last allowed iteration must survive.
    if (s.k >= itmax && s.stop == 0)
        s.stop = SPLM_STOP_ITMAX;

    if (info)
        reportRun(pr, run, s, info);
    if (s.stop == SPLM_STOP_CANCELLED) {
        // Nobody solves with the kept state after a cancel: the normal matrix
        // goes with the rest of the run rather than to the state, which the
        // caller may free before the release thread reaches the run.
        run.keptSolver = nullptr;
        if (extras->cancelledArrays)
            *extras->cancelledArrays = Velm::forLateRelease(std::move(owned));
        else
            Velm::releaseLater(std::move(owned));
    }
    return failedRun(s.stop) ? -1 : s.k;
}

namespace {

int runUnobserved(splm_residual_func func, const splm_jacobian_funcs& funcs, double* p, const double* x, int nvars,
                  int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                  void* adata)
{
    return splm_core(func, &funcs, 0, splm_default_AtA_pattern, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz, itmax, opts,
                     info, adata, nullptr);
}

} // namespace

int splm_run_jac_crs(splm_residual_func func, splm_jac_crs_func jac, double* p, const double* x, int nvars,
                     int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                     void* adata)
{
    return runUnobserved(func, {nullptr, jac}, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz, itmax, opts, info, adata);
}

int splm_run_jac_ccs(splm_residual_func func, splm_jac_ccs_func jac, double* p, const double* x, int nvars,
                     int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                     void* adata)
{
    return runUnobserved(func, {jac, nullptr}, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz, itmax, opts, info, adata);
}

int splm_run_fdiff_crs(splm_residual_func func, splm_jac_crs_func jac, double* p, const double* x, int nvars,
                       int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                       void* adata)
{
    const splm_jacobian_funcs funcs{nullptr, jac};
    return splm_core(func, &funcs, jac ? 1 : 2, splm_default_AtA_pattern, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz,
                     itmax, opts, info, adata, nullptr);
}

int splm_run_fdiff_ccs(splm_residual_func func, splm_jac_ccs_func jac, double* p, const double* x, int nvars,
                       int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                       void* adata)
{
    const splm_jacobian_funcs funcs{jac, nullptr};
    return splm_core(func, &funcs, jac ? 1 : 2, splm_default_AtA_pattern, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz,
                     itmax, opts, info, adata, nullptr);
}

int splm_run_jac_crs_observed(splm_residual_func func, splm_jac_crs_func jac, splm_ata_pattern_func pattern, double* p,
                              const double* x, int nvars, int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax,
                              const double* opts, double* info, void* adata, splm_iteration_func iteration)
{
    return splm_run_jac_crs_observed_extras(func, jac, pattern, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz, itmax, opts,
                                            info, adata, iteration, nullptr);
}

int splm_run_jac_crs_observed_extras(splm_residual_func func, splm_jac_crs_func jac, splm_ata_pattern_func pattern,
                                     double* p, const double* x, int nvars, int nconvars, int nobs, int Jnnz,
                                     int JtJnnz, int itmax, const double* opts, double* info, void* adata,
                                     splm_iteration_func iteration, splm_run_extras* extras)
{
    const splm_jacobian_funcs funcs{nullptr, jac};
    return splm_core_extras(func, &funcs, 0, pattern, p, x, nvars, nconvars, nobs, Jnnz, JtJnnz, itmax, opts, info,
                            adata, iteration, extras);
}
