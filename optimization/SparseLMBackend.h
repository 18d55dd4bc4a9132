#pragma once
// SparseLMBackend::solveSparseLM: solves a residual-block problem in place
// with sparse Levenberg-Marquardt on CHOLMOD.
//
// Runs on the caller's thread (the problem and the observer are called only
// there; the normal equations and CHOLMOD use OpenMP threads inside); the
// observer is called synchronously after every iteration that reached the
// step search. The caller owns the problem, the variables, the optional
// HessianPattern (read; filled only when empty), the optional
// SymbolicAnalysisCache, the observer and the options. Nothing ends the process and no exception
// leaves the call: every outcome is in the returned SolveReport, whose
// stopReason is one of splm_stop_reason. Only a succeeded() report means the
// variables hold a usable solution; after a failure they hold the last
// accepted step (unchanged when none was accepted).
//
// Cancelling: cancel is read inside every loop of the solve that can run
// long (the residual and Jacobian blocks, the normal equations, the
// conjugate-gradient iterations) and between its parts. Once it reads true
// the solve ends with SPLM_STOP_CANCELLED, the variables holding the last
// accepted step, and the observer is not called again. A CHOLMOD
// factorisation under way is not interrupted (CHOLMOD cannot stop one); the
// request is read before each. A cancelled solve's own arrays are freed after
// it has returned: put into cancelledArrays when the caller gives one (a run
// that hands everything over once, at its own return), else handed over to
// the late release (Velm::releaseLater) by the solve itself.

#include "optimization/HessianPattern.h"
#include "optimization/OptimizationUpdateFunctor.h"
#include "optimization/Problem.h"
#include "optimization/SymbolicAnalysisCache.h"
#include "services/threads/CancelToken.h"
#include "services/threads/LateRelease.h"

#include <QString>
#include <QVector>

namespace SparseLMBackend {

// How the damped step of a large system is solved: by conjugate gradients
// (splm_pcg_solve) once it has minimumUnknowns unknowns or more, else, and
// always with minimumUnknowns 0, by a CHOLMOD factorisation. The iterative
// step differs from the exact one by at most the relative residual
// tolerance; one that does not converge within maxIterations is a rejected
// step, as a failed factorisation is. modelTolerance > 0 also ends a solve
// once an iteration lowers the step's quadratic model by less than
// modelTolerance / (iterations so far) of the model (the truncated Newton
// rule of Nash and Sofer, as Ceres' inexact steps use it with 0.1): the step
// then predicts nearly the whole decrease an exact one would, and the gain
// test weighs that prediction against the true decrease, so an early end
// costs at most a rejected step. 0 keeps to the residual tolerance alone.
// blockSize: unknowns per diagonal block
// of the preconditioner (six per deformation-graph node). working: called
// on the solver's thread after every complete evaluation of the residuals
// (the start's, each trial step's) and of the Jacobian, and after every
// conjugate-gradient iteration, whichever way the steps are solved, so that
// an observer hears from a long iteration.
struct IterativeStepSolve
{
    int minimumUnknowns = 0;
    double tolerance = 1e-3;
    double modelTolerance = 0.0;
    int maxIterations = 1000;
    int blockSize = 6;
    bool warmStart = true;
    void (*working)(void* data) = nullptr;
    void* workingData = nullptr;
};

struct SolveReport
{
    int stopReason = 0;
    int iterations = 0;
    double initialSquaredNorm = 0.0; // ||e||^2 at the start
    double finalSquaredNorm = 0.0;
    double gradientInfNorm = 0.0;
    double stepSquaredNorm = 0.0;
    int functionEvaluations = 0;
    int jacobianEvaluations = 0;
    int linearSolves = 0;
    double jacobianSeconds = 0.0;
    double normalEquationsSeconds = 0.0; // J^T J and J^T e with their structure
    double linearSolveSeconds = 0.0;     // CHOLMOD analysis, factorisations, solves; iterative solves
    int iterativeSolves = 0;             // steps solved by conjugate gradients
    int iterativeIterations = 0;         // their iterations, all together
    int iterativeFailures = 0;           // of those, the ones that did not converge
    QString message;                     // the problem's own text when it threw

    // Converged (small gradient, step or residual) or stopped by the
    // iteration limit after normal iterations.
    bool succeeded() const;
};

// pattern: null to use the cache's given structure when it has one
// (SymbolicAnalysisCache::setLowerStructure), else to derive the J^T J
// pattern from the problem; an empty
// pattern is filled with it (for reuse by later solves); otherwise used as
// given, one map per variable. A pattern that misses couplings of the
// problem is replaced for this solve by the Jacobian's own structure.
// Options: {tau, gradient threshold, step threshold, residual threshold,
// finite-difference step (unused), solver (1 = CHOLMOD)}; null gives
// {1e-9, 1e-4, 1e-4, 0, 1e-3, 1}. blasThreads: the BLAS thread count of each
// factorisation (restored afterwards); 0 leaves BLAS as it is; a negative
// value takes the processors that other processes leave free at each
// factorisation, at most -blasThreads (blasThreadsForLoad). CHOLMOD's own
// OpenMP teams run serially meanwhile (SerialOpenMpScope: process-wide).
// cache: null, or
// what the caller keeps across solves of one pattern (the CHOLMOD analysis
// and the structure made from pattern); the results are the same to
// rounding either way. iterative: null solves every step with CHOLMOD.
// cancel: the request of the run this solve belongs to (see above);
// cancelledArrays: where a cancelled solve leaves its arrays (see above).
SolveReport solveSparseLM(OptimizationFramework::Problem* problem, int maxIterations, bool verbose,
                          QVector<double>* variables, HessianPattern* pattern,
                          OptimizationFramework::OptimizationUpdateFunctor* updateFunctor, const double* options,
                          int blasThreads = 1, SymbolicAnalysisCache* cache = nullptr,
                          const IterativeStepSolve* iterative = nullptr,
                          const Velm::CancelToken& cancel = Velm::CancelToken(),
                          Velm::LateReleaseItem* cancelledArrays = nullptr);

// The report text of a stop reason.
QString stopReasonText(int reason);

// Callbacks of the core; context is a SolveContext. They never throw: an
// exception of the problem is recorded in the context and turned into
// non-finite values, which end the run. Both return SPLM_EVALUATED, or
// SPLM_EVALUATION_CANCELLED when the solve's cancel cut the block loop short.
int evaluateResiduals(double* p, double* hx, int nvars, int nobs, void* context);
int evaluateJacobian(double* p, splm_crsm* jacobian, int nvars, int nobs, void* context);
void notifyIteration(void* context, double* p, int nvars, int stop);

} // namespace SparseLMBackend
