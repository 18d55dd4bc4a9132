// The damped Gauss-Newton (Levenberg-Marquardt) core for sparse Jacobians
// and its drivers.
#include "splm.h"

#include "optimization/BlasThreads.h"
#include "optimization/SerialOpenMpScope.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const solverNames[] = {"**unused**", "CHOLMOD", "CSPARSE", "LDL",     "UMFPACK", "MA77",    "MA57", "MA47",
                                   "MA27",       "PARDISO", "DSS",     "SuperLU", "TAUCS",   "SPOOLES", "MUMPS"};

// A near-singular system shows as a step this many times larger than p.
const double singularStepFactor = 1e-24;

// Everything one run allocates, released in one place whatever the exit.
struct Run
{
    double* work = nullptr; // e, hx, jte, dp, pdp back to back
    double** diagonal = nullptr;
    splm_crsm jacRows{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_ccsm jacColumns{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_ccsm AtA{-1, -1, -1, nullptr, nullptr, nullptr};
    splm_cholmod_state* solver = nullptr;
    splm_normal_eqs_work* normalWork = nullptr;
    splm_pcg_work* pcg = nullptr;
    double* fdiffScratch = nullptr;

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

void reportWorking(const splm_run_extras* extras)
{
    if (extras->working)
        extras->working(extras->workingData);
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

int splm_core_extras(splm_residual_func func, const splm_jacobian_funcs* jac, int jacType,
                     splm_ata_pattern_func pattern, double* p, const double* x, int nvars, int nconvars, int nobs,
                     int Jnnz, int JtJnnz, int itmax, const double* opts, double* info, void* adata,
                     splm_iteration_func iteration, splm_run_extras* extras)
{
    splm_run_extras unused{nullptr, 0.0, 0.0, 0};
    if (!extras)
        extras = &unused;
    if (nobs < nvars) {
        std::fprintf(stderr,
                     "splm_core(): cannot solve a problem with fewer measurements [%d] than "
                     "unknowns [%d]\n",
                     nobs, nvars);
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    if (nconvars < 0 || nconvars > nvars) {
        std::fprintf(stderr,
                     "splm_core(): number of variables to be kept constant must be non negative "
                     "([%d])\n",
                     nconvars);
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    if (!func || !p || !jac || jacType < 0 || jacType > 2) {
        std::fprintf(stderr, "splm_core(): invalid residual function, parameters or Jacobian type\n");
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    const bool haveJacobianFunction = jac->ccs || jac->crs;
    if (!haveJacobianFunction && jacType == 0) {
        std::fprintf(stderr, "splm_core(): a function computing the Jacobian should be supplied!\n");
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    if (!haveJacobianFunction)
        std::fprintf(stderr, "\n*** warning: requested attempt to discover the Jacobian's nonzero "
                             "pattern might fail quietly in splm_core()!\n");
    if (haveJacobianFunction && Jnnz <= 0) {
        std::fprintf(stderr,
                     "splm_core(): invalid Jacobian size speficied, number of nonzero elements "
                     "must be positive! [%d]\n",
                     Jnnz);
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    const bool byRows = jacType == 0 && jac->crs && !jac->ccs;
    const bool discover = jacType != 0 && !haveJacobianFunction;
    if (byRows && !pattern)
        pattern = splm_default_AtA_pattern;

    double tau = 1e-3, eps1 = 1e-12, eps2 = 1e-12, eps3 = 1e-12, delta = 1e-6;
    int solverNumber = 1;
    if (opts) {
        delta = opts[4];
        tau = std::fabs(opts[0]);
        eps1 = std::fabs(opts[1]);
        eps2 = std::fabs(opts[2]);
        eps3 = std::fabs(opts[3]);
        solverNumber = std::isfinite(opts[5]) ? int(opts[5]) : -1;
    }
    if (solverNumber != 1) {
        if (solverNumber >= 2 && solverNumber <= 14)
            std::fprintf(stderr, "\n*** unsupported sparse direct solver \"%s\" specified to splm_core()\n\n",
                         solverNames[solverNumber]);
        else
            std::fprintf(stderr, "\n*** unknown sparse direct solver \"%d\" specified to splm_core()\n\n",
                         solverNumber);
        reportArgumentError(info, SPLM_STOP_INVALID_ARGUMENTS);
        return -1;
    }
    const double eps2Squared = eps2 * eps2;
    // With eps2 = 0 and p = 0 (every start of a deformation) any step would
    // count as near-singular; keep the test meaningful with a tiny floor.
    const double singularFloor = eps2 > 0.0 ? eps2 : DBL_EPSILON;
    const int m = nvars - nconvars;

    Run run;
    run.keptSolver = extras->keptSolver;
    const size_t workSize = 2 * size_t(nobs) + 3 * size_t(nvars);
    run.work = static_cast<double*>(splm_malloc_or_report(__FILE__, __LINE__, workSize * sizeof(double)));
    run.diagonal = static_cast<double**>(
        splm_malloc_or_report(__FILE__, __LINE__, size_t(nvars > 0 ? nvars : 1) * sizeof(double*)));
    int allocated = (run.work && run.diagonal) ? 0 : -1;
    double* e = run.work;
    double* hx = e + nobs;
    double* jte = hx + nobs;
    double* dp = jte + nvars;
    double* pdp = dp + nvars;
    if (run.work)
        std::memset(dp, 0, sizeof(double) * size_t(nvars)); // the first warm start
    const bool iterative =
        extras->iterative && extras->iterative->minimumOrder > 0 && m >= extras->iterative->minimumOrder;
    // Large systems of a Jacobian in rows not much larger than the lower
    // triangle of J^T J: J^T J is never formed (decided at the first
    // iteration).
    bool matrixFree = false;
    int nfev = 0;
    if (allocated == 0 && jacType != 0) {
        run.fdiffScratch = static_cast<double*>(
            splm_malloc_or_report(__FILE__, __LINE__, size_t(nobs > 0 ? nobs : 1) * sizeof(double)));
        allocated = run.fdiffScratch ? 0 : -1;
    }
    if (allocated == 0) {
        if (byRows)
            allocated = splm_crsm_alloc(&run.jacRows, nobs, nvars, Jnnz);
        else if (discover) {
            allocated = splm_discover_jacobian_structure(func, p, nvars, nobs, Jnnz, delta, hx, run.fdiffScratch,
                                                         &run.jacColumns, &nfev, adata);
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
    splm_jac_ccs_func columnJacobian = jac->ccs;
    void* jacobianData = adata;
    splm_fdiff_context fdiff{std::fabs(delta), delta > 0.0 ? 1 : 0, hx, run.fdiffScratch, func, 0, adata};
    if (allocated == 0 && jacType != 0) {
        std::fprintf(stderr, "\n*** warning: no analytic Jacobian function supplied to splm_core(), "
                             "performance will suffer!\n\n");
        if (jac->ccs) {
            jac->ccs(p, &run.jacColumns, nvars, nobs, adata);
        } else if (jac->crs) {
            splm_crsm structure{};
            allocated = splm_crsm_alloc_novalues(&structure, nobs, nvars, Jnnz);
            if (allocated == 0) {
                jac->crs(p, &structure, nvars, nobs, adata);
                allocated = splm_crsm2ccsm(&structure, &run.jacColumns);
                splm_crsm_free(&structure);
            }
        }
        columnJacobian = splm_fdiff_jac_ccs;
        jacobianData = &fdiff;
    }
    if (allocated != 0) {
        reportArgumentError(info, SPLM_STOP_OUT_OF_MEMORY);
        return -1;
    }

    func(p, hx, nvars, nobs, adata);
    ++nfev;
    double pSqNorm = x ? splm_diff_sqnorm(e, x, hx, nobs) : splm_neg_sqnorm(e, hx, nobs);
    const double initialSqNorm = pSqNorm;
    int k = 0, nu = 2, stop = 0, linearSolves = 0, jacobianEvaluations = 0;
    double mu = 0.0, jteInf = 0.0, dpSqNorm = DBL_MAX, maxDiagonal = DBL_MIN, dampingOnDiagonal = 0.0;
    // A start that is already non-finite would only reject steps until the
    // damping overflows: say so at once.
    if (!std::isfinite(pSqNorm))
        stop = SPLM_STOP_INVALID_VALUES;

    while (k < itmax && stop == 0) {
        if (pSqNorm <= eps3) {
            stop = SPLM_STOP_SMALL_RESIDUAL;
            break;
        }
        if (byRows) {
            jac->crs(p, &run.jacRows, nvars, nobs, adata);
            ++jacobianEvaluations;
            reportWorking(extras);
            const auto normalStart = std::chrono::steady_clock::now();
            if (k == 0 && iterative) {
                // Products with J and J^T cost about as much as one with the
                // lower triangle of J^T J (each entry used twice, through an
                // index) when J holds about twice its entries; forming J^T J
                // and its index then buys nothing but memory.
                pattern(&run.jacRows, nconvars, &run.AtA, 1, adata);
                if (!structureReady(run.AtA, m)) {
                    stop = run.AtA.columnPointers ? SPLM_STOP_PATTERN_MISMATCH : SPLM_STOP_OUT_OF_MEMORY;
                    break;
                }
                matrixFree = double(run.jacRows.nnz) <= 2.0 * double(run.AtA.columnPointers[m]);
                if (matrixFree)
                    splm_ccsm_free(&run.AtA);
            }
            if (matrixFree) {
                int empty = -1;
                if (splm_pcg_jacobian_prepare(&run.jacRows, nconvars, extras->iterative->blockSize, e, jte + nconvars,
                                              &maxDiagonal, &empty, &run.pcg)
                    != 0) {
                    stop = SPLM_STOP_OUT_OF_MEMORY;
                    break;
                }
                if (empty >= 0) {
                    std::fprintf(stderr,
                                 "splm_core(): Hessian's column %d is empty, the corresponding Jacobian column is "
                                 "also empty?\n",
                                 nconvars + empty);
                    stop = SPLM_STOP_EMPTY_COLUMN;
                    break;
                }
                extras->normalEquationsSeconds += secondsSince(normalStart);
                reportWorking(extras);
            } else {
                if (k == 0 && !iterative) {
                    pattern(&run.jacRows, nconvars, &run.AtA, 1, adata);
                    if (!structureReady(run.AtA, m)) {
                        stop = run.AtA.columnPointers ? SPLM_STOP_PATTERN_MISMATCH : SPLM_STOP_OUT_OF_MEMORY;
                        break;
                    }
                }
                splm_normal_eqs_work** normalWork = run.normalEquationsWork(extras);
                int skipped = normalWork ? splm_normal_eqs_crsA_kept(&run.jacRows, nconvars, &run.AtA, 1, e,
                                                                     jte + nconvars, normalWork)
                                         : -1;
                if (skipped < 0) {
                    stop = SPLM_STOP_OUT_OF_MEMORY;
                    break;
                }
                if (skipped > 0 && k == 0) {
                    // The caller's structure misses couplings of this Jacobian: a
                    // matrix without them would give wrong steps, so derive the
                    // structure from the Jacobian itself.
                    std::fprintf(stderr,
                                 "splm_core(): the J^T J structure misses %d coupled pairs of the "
                                 "Jacobian; using the Jacobian's own structure\n",
                                 skipped);
                    splm_ccsm_free(&run.AtA);
                    if (splm_setup_AtA_crsA(&run.jacRows, nconvars, &run.AtA, 1) != 0 || !structureReady(run.AtA, m)) {
                        stop = SPLM_STOP_OUT_OF_MEMORY;
                        break;
                    }
                    skipped =
                        splm_normal_eqs_crsA_kept(&run.jacRows, nconvars, &run.AtA, 1, e, jte + nconvars, normalWork);
                    if (skipped < 0) {
                        stop = SPLM_STOP_OUT_OF_MEMORY;
                        break;
                    }
                }
                if (skipped > 0) {
                    std::fprintf(stderr,
                                 "splm_core(): the Jacobian's structure changed during the run (%d "
                                 "pairs outside J^T J)\n",
                                 skipped);
                    stop = SPLM_STOP_PATTERN_MISMATCH;
                    break;
                }
                extras->normalEquationsSeconds += secondsSince(normalStart);
                reportWorking(extras);
            }
        } else {
            columnJacobian(p, &run.jacColumns, nvars, nobs, jacobianData);
            ++jacobianEvaluations;
            const auto normalStart = std::chrono::steady_clock::now();
            const int hidden = splm_ccsm_hide_leading_cols(&run.jacColumns, nconvars);
            int status = 0;
            if (k == 0)
                status = splm_setup_AtA_ccsA(&run.jacColumns, &run.AtA, 1);
            if (status == 0 && !structureReady(run.AtA, m))
                status = -1;
            if (status == 0)
                status = splm_calc_AtA_ccsA(&run.jacColumns, &run.AtA, 1);
            if (status == 0)
                splm_gradient_ccsA(&run.jacColumns, e, jte + nconvars);
            splm_ccsm_restore_leading_cols(&run.jacColumns, nconvars, hidden);
            if (status != 0) {
                stop = SPLM_STOP_OUT_OF_MEMORY;
                break;
            }
            extras->normalEquationsSeconds += secondsSince(normalStart);
        }
        dampingOnDiagonal = 0.0;

        jteInf = 0.0;
        double pNorm = 0.0;
        for (int i = nconvars; i < nvars; ++i) {
            const double g = std::fabs(jte[i]);
            if (!(g <= jteInf))
                jteInf = g; // NaN sticks
            pNorm += p[i] * p[i];
        }
        if (!std::isfinite(jteInf)) {
            stop = SPLM_STOP_INVALID_VALUES;
            break;
        }
        if (jteInf <= eps1) {
            dpSqNorm = 0.0;
            stop = SPLM_STOP_SMALL_GRADIENT;
            break;
        }

        if (k == 0 && matrixFree) {
            for (int i = 0; i < nconvars; ++i)
                jte[i] = 0.0;
        } else if (k == 0) {
            for (int i = 0; i < nconvars; ++i) {
                jte[i] = 0.0;
                run.diagonal[i] = nullptr;
            }
            for (int j = 0; j < m; ++j) {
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
                    stop = begin == end ? SPLM_STOP_EMPTY_COLUMN : SPLM_STOP_PATTERN_MISMATCH;
                    break;
                }
                run.diagonal[nconvars + j] = run.AtA.values + at;
            }
            if (stop != 0)
                break;
        }
        if (!matrixFree) {
            maxDiagonal = DBL_MIN;
            for (int j = nconvars; j < nvars; ++j)
                if (*run.diagonal[j] > maxDiagonal)
                    maxDiagonal = *run.diagonal[j];
        } else if (!(maxDiagonal > DBL_MIN)) {
            maxDiagonal = DBL_MIN;
        }
        if (k == 0)
            mu = tau * maxDiagonal;

        double increment = mu;
        for (;;) {
            if (!matrixFree)
                for (int j = nconvars; j < nvars; ++j)
                    *run.diagonal[j] += increment;
            dampingOnDiagonal += increment;
            // A state kept by the caller is checked against this run's
            // structure once; later systems of the run share it.
            const auto solveStart = std::chrono::steady_clock::now();
            int solved = 0;
            double stepDotResidual = 0.0;
            if (iterative) {
                splm_pcg_outcome outcome{};
                splm_pcg_settings pcg = *extras->iterative;
                if (extras->working) {
                    pcg.progress = [](void* data, int) {
                        auto* e = static_cast<splm_run_extras*>(data);
                        e->working(e->workingData);
                    };
                    pcg.progressData = extras;
                }
                solved = matrixFree ? splm_pcg_solve_jacobian(&run.jacRows, nconvars, mu, jte + nconvars, dp + nconvars,
                                                              &pcg, &run.pcg, &outcome)
                                    : splm_pcg_solve(&run.AtA, jte + nconvars, dp + nconvars, &pcg, &run.pcg, &outcome);
                stepDotResidual = outcome.stepDotResidual;
                ++extras->iterativeSolves;
                extras->iterativeIterations += outcome.iterations;
                if (solved == SPLM_AXB_NOT_POSITIVE_DEFINITE)
                    ++extras->iterativeFailures;
            } else {
                const int mode = linearSolves == 0 ? (extras->keptSolver ? 4 : 1) : 2;
                solved = splm_Axb_CHOLMOD_threads(&run.AtA, jte + nconvars,
                                                  extras->keptSolver ? extras->keptSolver : &run.solver, mode,
                                                  dp + nconvars, extras->blasThreads);
            }
            extras->linearSolveSeconds += secondsSince(solveStart);
            ++linearSolves;
            if (solved < 0) {
                stop = stopFromSolve(solved);
                break;
            }
            if (solved == SPLM_AXB_SOLVED) {
                for (int i = 0; i < nconvars; ++i)
                    dp[i] = 0.0;
                dpSqNorm = 0.0;
                for (int i = 0; i < nvars; ++i) {
                    pdp[i] = p[i] + dp[i];
                    dpSqNorm += dp[i] * dp[i];
                }
                if (dpSqNorm <= eps2Squared * pNorm) {
                    stop = SPLM_STOP_SMALL_STEP;
                    break;
                }
                if (dpSqNorm >= (singularFloor + pNorm) / singularStepFactor) {
                    stop = SPLM_STOP_SINGULAR;
                    break;
                }
                func(pdp, hx, nvars, nobs, adata);
                ++nfev;
                reportWorking(extras);
                const double trialSqNorm = x ? splm_diff_sqnorm(e, x, hx, nobs) : splm_neg_sqnorm(e, hx, nobs);
                if (!std::isfinite(trialSqNorm)) {
                    stop = SPLM_STOP_INVALID_VALUES;
                    break;
                }
                // The gain of the model: dp'(mu dp + J^T e) for an exact
                // solve; an inexact one adds dp'r, r its residual.
                double dL = stepDotResidual;
                for (int i = 0; i < nvars; ++i)
                    dL += dp[i] * (mu * dp[i] + jte[i]);
                const double dF = pSqNorm - trialSqNorm;
                if (dL > 0.0 && dF > 0.0) {
                    const double t = 2.0 * dF / dL - 1.0;
                    double factor = 1.0 - t * t * t;
                    if (!(factor >= 0.3333333334))
                        factor = 0.3333333334;
                    mu *= factor;
                    std::memcpy(p, pdp, sizeof(double) * size_t(nvars));
                    pSqNorm = trialSqNorm;
                    nu = 2;
                    break;
                }
            }
            const double raised = nu * mu;
            increment = raised - mu;
            mu = raised;
            if (nu >= (1 << 30)) {
                stop = SPLM_STOP_DAMPING_OVERFLOW;
                break;
            }
            nu *= 2;
        }
        if (iteration)
            iteration(adata, p, nvars, stop);
        ++k;
    }

    // The iteration limit names the end only of a run whose last iteration
    // ended normally; a failure in the last allowed iteration must survive.
    if (k >= itmax && stop == 0)
        stop = SPLM_STOP_ITMAX;

    if (info) {
        info[SPLM_INFO_INITIAL_SQNORM] = initialSqNorm;
        info[SPLM_INFO_FINAL_SQNORM] = pSqNorm;
        info[SPLM_INFO_GRADIENT_INFNORM] = jteInf;
        info[SPLM_INFO_STEP_SQNORM] = dpSqNorm;
        double undampedMax = DBL_MIN;
        if (linearSolves > 0 && !matrixFree) {
            for (int j = nconvars; j < nvars; ++j) {
                *run.diagonal[j] -= dampingOnDiagonal;
                if (*run.diagonal[j] > undampedMax)
                    undampedMax = *run.diagonal[j];
            }
        } else {
            undampedMax = maxDiagonal;
        }
        info[SPLM_INFO_RELATIVE_MU] = mu / undampedMax;
        info[SPLM_INFO_ITERATIONS] = k;
        info[SPLM_INFO_REASON] = stop;
        info[SPLM_INFO_FUNCTION_EVALUATIONS] = nfev + fdiff.evaluations;
        info[SPLM_INFO_JACOBIAN_EVALUATIONS] = jacobianEvaluations;
        info[SPLM_INFO_LINEAR_SOLVES] = linearSolves;
    }
    return failedRun(stop) ? -1 : k;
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
