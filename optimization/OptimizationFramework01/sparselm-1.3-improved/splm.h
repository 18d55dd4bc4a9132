#pragma once
// Sparse Levenberg-Marquardt module: matrix records, the normal equations of
// a sparse Jacobian, the CHOLMOD solve and the damped Gauss-Newton core.
//
// Plain C style on purpose (records by pointer, function pointers with an
// opaque context, int results, messages on stderr) so that callbacks from
// any caller plug in without templates. Nothing here ends the process:
// exhausted memory, a failed analysis, an empty column of J^T J and bad
// arguments end the run with a distinct stop reason (see splm_stop_reason),
// and the core returns -1 for every run that did not end normally.
//
// Ownership: the caller owns p, x, opts, info and the callback context; a
// run frees everything it allocated before it returns. Matrix records own
// their arrays between an alloc and the matching free. A run keeps all its
// state in its own allocations, except a CHOLMOD state that the caller keeps
// across runs (splm_run_extras), and may run on any thread, several at once
// (each with its own kept state). The normal equations of compressed-row
// Jacobians use OpenMP threads inside the run; their values do not depend
// on the number of threads.

#include "services/threads/CancelToken.h"
#include "services/threads/LateRelease.h"

#include <stddef.h>

// Stop reasons of a run (info[SPLM_INFO_REASON]).
enum splm_stop_reason
{
    SPLM_STOP_SMALL_GRADIENT = 1,   // ||J^T e||_inf <= eps1
    SPLM_STOP_SMALL_STEP = 2,       // ||dp||^2 <= eps2^2 ||p||^2
    SPLM_STOP_ITMAX = 3,            // iteration limit after a normal iteration
    SPLM_STOP_SINGULAR = 4,         // the step exploded: near-singular system
    SPLM_STOP_DAMPING_OVERFLOW = 5, // too many rejections in one iteration
    SPLM_STOP_SMALL_RESIDUAL = 6,   // ||e||^2 <= eps3
    SPLM_STOP_INVALID_VALUES = 7,   // NaN or Inf residuals or Jacobian
    SPLM_STOP_OUT_OF_MEMORY = 8,
    SPLM_STOP_ANALYSIS_FAILED = 9, // symbolic analysis of J^T J failed
    SPLM_STOP_EMPTY_COLUMN = 10,   // a variable that no residual depends on
    SPLM_STOP_INVALID_ARGUMENTS = 11,
    SPLM_STOP_PATTERN_MISMATCH = 12, // J^T J structure lacks couplings of J
    SPLM_STOP_INVALID_PROBLEM = 13,  // the problem's callbacks failed (drivers)
    SPLM_STOP_CANCELLED = 14         // the caller asked the run to end (extras)
};

// Positions in the information array of ten doubles.
enum splm_info_entry
{
    SPLM_INFO_INITIAL_SQNORM = 0,
    SPLM_INFO_FINAL_SQNORM = 1,
    SPLM_INFO_GRADIENT_INFNORM = 2,
    SPLM_INFO_STEP_SQNORM = 3,
    SPLM_INFO_RELATIVE_MU = 4,
    SPLM_INFO_ITERATIONS = 5,
    SPLM_INFO_REASON = 6,
    SPLM_INFO_FUNCTION_EVALUATIONS = 7,
    SPLM_INFO_JACOBIAN_EVALUATIONS = 8,
    SPLM_INFO_LINEAR_SOLVES = 9,
    SPLM_INFO_SIZE = 10
};

enum
{
    SPLM_OPTS_SIZE = 6
};

// Compressed columns: column j holds entries columnPointers[j] to
// columnPointers[j + 1] - 1, rows ascending. values may be null (structure
// only). A released record has nr = nc = nnz = -1 and null arrays.
struct splm_ccsm
{
    int nr;
    int nc;
    int nnz;
    double* values;
    int* rowIndices;
    int* columnPointers;
};

// Compressed rows, the twin of splm_ccsm.
struct splm_crsm
{
    int nr;
    int nc;
    int nnz;
    double* values;
    int* columnIndices;
    int* rowPointers;
};

// Triplets: nnz entries in use out of maxnnz.
struct splm_stm
{
    int nr;
    int nc;
    int nnz;
    int maxnnz;
    int* rowIndices;
    int* columnIndices;
    double* values;
};

struct splm_cholmod_state;

// ---- allocation: 0 on success; -1 after a message on stderr, the record
// then released. Never ends the process.
void* splm_malloc_or_report(const char* file, int line, size_t size);
void* splm_realloc_or_report(const char* file, int line, void* block, size_t size);

int splm_ccsm_alloc(splm_ccsm* sm, int nr, int nc, int nnz);
int splm_ccsm_alloc_novalues(splm_ccsm* sm, int nr, int nc, int nnz);
int splm_ccsm_alloc_values(splm_ccsm* sm);
int splm_ccsm_realloc_novalues(splm_ccsm* sm, int nr, int nc, int nnz);
void splm_ccsm_free(splm_ccsm* sm);
int splm_crsm_alloc(splm_crsm* sm, int nr, int nc, int nnz);
int splm_crsm_alloc_novalues(splm_crsm* sm, int nr, int nc, int nnz);
int splm_crsm_alloc_values(splm_crsm* sm);
int splm_crsm_realloc_novalues(splm_crsm* sm, int nr, int nc, int nnz);
void splm_crsm_free(splm_crsm* sm);
int splm_stm_alloc(splm_stm* sm, int nr, int nc, int maxnnz);
int splm_stm_allocval(splm_stm* sm, int nr, int nc, int maxnnz);
void splm_stm_free(splm_stm* sm);

// ---- access (binary searches need ascending entries)
int splm_ccsm_find(const splm_ccsm* sm, int row, int col);
int splm_ccsm_col_of(const splm_ccsm* sm, int k);
int splm_ccsm_row_entries(const splm_ccsm* sm, int row, int* entries, int* columns);
int splm_ccsm_col_entries(const splm_ccsm* sm, int col, int* entries, int* rows);
int splm_ccsm_max_col_len(const splm_ccsm* sm);
int splm_crsm_find(const splm_crsm* sm, int row, int col);
int splm_crsm_row_of(const splm_crsm* sm, int k);
int splm_crsm_col_entries(const splm_crsm* sm, int col, int* entries, int* rows);
int splm_crsm_row_entries(const splm_crsm* sm, int row, int* entries, int* columns);
int splm_crsm_max_row_len(const splm_crsm* sm);

// Views without the first n columns (constant parameters); returns the
// number of entries hidden, which restore takes back.
int splm_ccsm_hide_leading_cols(splm_ccsm* sm, int n);
void splm_ccsm_restore_leading_cols(splm_ccsm* sm, int n, int offset);

// ---- conversions (0 or -1 as the allocations)
int splm_ccsm2crsm(const splm_ccsm* A, splm_crsm* B);
int splm_crsm2ccsm(const splm_crsm* A, splm_ccsm* B);
int splm_stm2ccsm(const splm_stm* T, splm_ccsm* A);
int splm_stm2crsm(const splm_stm* T, splm_crsm* A);
int splm_arrays2ccsm(int* rowIndices, int* columnIndices, double* values, int nr, int nc, int nnz, splm_ccsm* A);
int splm_arrays2crsm(int* rowIndices, int* columnIndices, double* values, int nr, int nc, int nnz, splm_crsm* A);

// 1 when stored; 0 when full or the position lies outside the matrix.
int splm_stm_add(splm_stm* sm, int row, int col);
int splm_stm_addval(splm_stm* sm, int row, int col, double value);

int splm_ccsm_col_sort(splm_ccsm* sm);
int splm_crsm_row_sort(splm_crsm* sm);

// ---- normal equations (lower = 1: entries with row >= column only)
int splm_lower_bound(const int* a, int n, int v);
int splm_setup_AtA_ccsA(const splm_ccsm* A, splm_ccsm* AtA, int lower);
int splm_setup_AtA_crsA(const splm_crsm* A, int nconvars, splm_ccsm* AtA, int lower);
int splm_calc_AtA_ccsA(const splm_ccsm* A, splm_ccsm* AtA, int lower);
void splm_gradient_ccsA(const splm_ccsm* A, const double* e, double* g);
// Returns the number of coupled pairs of A that AtA's structure lacks (their
// contributions are left out; a caller must not solve with such a matrix),
// -1 on exhausted memory, or SPLM_NORMAL_EQS_CANCELLED. Runs on OpenMP
// threads; the values do not depend on their number. cancel is read before
// every run of columns (each takes microseconds): once it reads true the
// columns not yet begun are left as they were, AtA and g are not to be used,
// and the call returns SPLM_NORMAL_EQS_CANCELLED.
constexpr int SPLM_NORMAL_EQS_CANCELLED = -2;
int splm_normal_eqs_crsA(const splm_crsm* A, int nconvars, splm_ccsm* AtA, int lower, const double* e, double* g,
                         const Velm::CancelToken& cancel = Velm::CancelToken());
// The same, keeping in *work (null at first) what depends only on A's
// structure and the work arrays, for the next call: a later call checks that
// the kept grouping still describes A and groups afresh when it does not.
// The caller releases *work with splm_normal_eqs_work_free; one work serves
// one call at a time.
struct splm_normal_eqs_work;
int splm_normal_eqs_crsA_kept(const splm_crsm* A, int nconvars, splm_ccsm* AtA, int lower, const double* e, double* g,
                              splm_normal_eqs_work** work, const Velm::CancelToken& cancel = Velm::CancelToken());
void splm_normal_eqs_work_free(splm_normal_eqs_work** work);

// ---- CHOLMOD solve of A x = b, A the lower triangle of an SPD matrix.
// mode 0: analyse, factorise, solve, release; 1: the same keeping the state;
// 2: refactorise with the kept analysis and solve; 3: release the state;
// 4: like 1, but a kept analysis made for exactly A's structure (order,
// column pointers, row indices) is reused, and any other structure is
// analysed afresh into the same state: for a state kept across runs while
// the normal-equation pattern stays, where the analysis is the costly part.
// A failed analysis in mode 4 leaves *state for later calls.
enum splm_axb_result
{
    SPLM_AXB_SOLVED = 1,
    SPLM_AXB_NOT_POSITIVE_DEFINITE = 0, // or failed factorisation: try more damping
    SPLM_AXB_ANALYSIS_FAILED = -1,
    SPLM_AXB_OUT_OF_MEMORY = -2,
    SPLM_AXB_BAD_ARGUMENT = -3,
    SPLM_AXB_CANCELLED = -4 // the run's cancel was seen before the solve ended
};
int splm_Axb_CHOLMOD(const splm_ccsm* A, double* b, splm_cholmod_state** state, int mode, double* x);
// The normal equations' work kept with *state for runs that share it,
// starting the state when *state is null; null on exhausted memory. Released
// with the state.
splm_normal_eqs_work** splm_cholmod_normal_work(splm_cholmod_state** state);
// A run ending with a state kept across runs leaves its normal matrix's
// arrays with it (keep takes them and empties *A, releasing any kept
// before), so that the next run's pattern function can take them back (take
// moves them into the empty *A, or leaves it empty) and write into memory
// already in use instead of new pages. The arrays are released with
// splm_ccsm_free or with the state.
void splm_cholmod_keep_normal_matrix(splm_cholmod_state* state, splm_ccsm* A);
void splm_cholmod_take_normal_matrix(splm_cholmod_state* state, splm_ccsm* A);
// Readies *state (created when null) for the first solve of a normal matrix
// with the lower structure (n, pointers, rows) ahead of it, as mode 4 would
// at that solve: analyses the structure unless already analysed, and touches
// memory of the numeric factor's size once, so that the first factorisation
// finds its pages mapped. Meant for another thread while the caller solves
// something else; the state itself must not be in use meanwhile. Returns
// SPLM_AXB_SOLVED or a failure (the state then stays usable).
int splm_cholmod_prepare(int n, int* pointers, int* rows, splm_cholmod_state** state);
// Symbolic analyses made into this state so far (0 for none).
int splm_cholmod_analyses(const splm_cholmod_state* state);
// Flops and entries of the kept factor (CHOLMOD's fl and lnz); 0 without an
// analysis.
int splm_cholmod_factor_cost(const splm_cholmod_state* state, double* flops, double* factorEntries);
// splm_Axb_CHOLMOD with the BLAS threads of splm_run_extras::blasThreads.
int splm_Axb_CHOLMOD_threads(const splm_ccsm* A, double* b, splm_cholmod_state** state, int mode, double* x,
                             int blasThreads);

// ---- conjugate-gradient solve of A x = b, A the lower triangle of a
// symmetric matrix (for the damped normal equations of large systems, where
// a factorisation costs far more than the products of a few iterations).
// Preconditioned by the inverses of A's diagonal blocks of blockSize
// unknowns (1 when blockSize does not divide the order, or exceeds 8).
// Stops once ||b - A x|| <= tolerance ||b||. With warmStart, x on entry is
// the first guess when it lowers the quadratic 1/2 x'Ax - b'x below its
// value at zero; otherwise the solve starts from zero. Returns
// SPLM_AXB_SOLVED; SPLM_AXB_NOT_POSITIVE_DEFINITE when a diagonal block or a
// search direction shows A not positive definite, or when the iteration cap
// is reached first (x then holds the last iterate, not a solution);
// SPLM_AXB_OUT_OF_MEMORY; SPLM_AXB_BAD_ARGUMENT; SPLM_AXB_CANCELLED (see
// splm_pcg_settings::cancel). progress, when given, is
// called on the caller's thread after every iteration. The work (an index of
// A's structure and vectors) is kept in *work, null at first, for later
// solves, and released with splm_pcg_work_free. Products and sums run on
// OpenMP threads; their values do not depend on the number of threads.
struct splm_pcg_settings
{
    int minimumOrder;  // the core solves systems of this many unknowns or more so; 0: never
    int blockSize;     // unknowns per diagonal block of the preconditioner
    double tolerance;  // relative residual at which a solve ends
    int maxIterations; // the cap; reaching it is a failed solve
    int warmStart;     // 1: start from the previous step when it helps
    void (*progress)(void* data, int iteration);
    void* progressData;
    // > 0: a solve also ends once an iteration lowers the quadratic model by
    // less than this share of it over the iteration count; 0: off.
    double modelTolerance;
    // Read before every iteration (an iteration's products pass over the whole
    // matrix): once it reads true the solve ends with SPLM_AXB_CANCELLED, x
    // holding no solution.
    Velm::CancelToken cancel;
};
struct splm_pcg_outcome
{
    int iterations;
    double relativeResidual; // ||b - A x|| / ||b|| at the end
    double stepDotResidual;  // x'(b - A x), for the gain the step predicts
};
struct splm_pcg_work;
// The same for A = J^T J + mu I over J's columns from nconvars on, applied as
// products with J and J^T, never formed: prepare, once per Jacobian's values,
// indexes J's structure (kept in *work while it stays), and computes the
// gradient g = J^T e, the largest diagonal entry of J^T J and the first
// column that no row holds (-1 for none): 0; -1 on exhausted memory (the
// work then released) or bad arguments; SPLM_AXB_CANCELLED when the cancel
// cut the indexing of J's structure or the passes over J short (nothing of
// it is then to be used). solve_jacobian then solves with the
// prepared work for any damping mu (preconditioned by the diagonal blocks
// of J^T J + mu I), returning as splm_pcg_solve does.
int splm_pcg_jacobian_prepare(const splm_crsm* J, int nconvars, int blockSize, const double* e, double* g,
                              double* maxDiagonal, int* emptyColumn, splm_pcg_work** work,
                              const Velm::CancelToken& cancel = Velm::CancelToken());
int splm_pcg_solve_jacobian(const splm_crsm* J, int nconvars, double mu, const double* b, double* x,
                            const splm_pcg_settings* settings, splm_pcg_work** work, splm_pcg_outcome* outcome);
int splm_pcg_solve(const splm_ccsm* A, const double* b, double* x, const splm_pcg_settings* settings,
                   splm_pcg_work** work, splm_pcg_outcome* outcome);
void splm_pcg_work_free(splm_pcg_work** work);

// ---- vector kernels
double splm_diff_sqnorm(double* e, const double* x, const double* y, int n);
double splm_neg_sqnorm(double* e, const double* y, int n);

// ---- the core and its drivers
// The caller's residual and Jacobian functions return SPLM_EVALUATED, or
// SPLM_EVALUATION_CANCELLED when the run's cancel cut the evaluation short:
// the core then uses none of its values and ends the run as cancelled.
enum splm_evaluation
{
    SPLM_EVALUATED = 0,
    SPLM_EVALUATION_CANCELLED = 1
};
typedef int (*splm_residual_func)(double* p, double* hx, int nvars, int nobs, void* adata);
typedef int (*splm_jac_crs_func)(double* p, splm_crsm* jac, int nvars, int nobs, void* adata);
typedef int (*splm_jac_ccs_func)(double* p, splm_ccsm* jac, int nvars, int nobs, void* adata);
// Sets up the lower J^T J structure of the non-constant parameters; when AtA
// has no arrays (nnz <= 0) it allocates them so that splm_ccsm_free releases
// them (the C allocator or the pool of large blocks). Leaving AtA without
// arrays reports exhausted memory to the core.
typedef void (*splm_ata_pattern_func)(splm_crsm* jac, int nconvars, splm_ccsm* AtA, int lower, void* adata);
typedef void (*splm_iteration_func)(void* adata, double* p, int nvars, int stop);

struct splm_jacobian_funcs
{
    splm_jac_ccs_func ccs;
    splm_jac_crs_func crs;
};

// ---- finite-difference Jacobians (no flow of the application uses them)
// Context of splm_fdiff_jac_ccs: fp holds f(p) at every call (central
// differences overwrite it), scratch has room for nobs values.
struct splm_fdiff_context
{
    double step;
    int forward; // 1: forward differences, 0: central
    double* fp;
    double* scratch;
    splm_residual_func func;
    int evaluations;
    void* adata;
};
// Fills the values of jac's fixed structure by differences, perturbing
// groups of columns that share no row together; the residual function's
// status (a cancelled evaluation ends the differences).
int splm_fdiff_jac_ccs(double* p, splm_ccsm* jac, int nvars, int nobs, void* fdiffContext);
// The structure of the Jacobian at p found by perturbing one parameter at a
// time; fp receives f(p). Allocates jac (values included). 0, or -1 on
// exhausted memory. Counts nvars + 1 evaluations into *evaluations.
int splm_discover_jacobian_structure(splm_residual_func func, double* p, int nvars, int nobs, int capacity,
                                     double delta, double* fp, double* scratch, splm_ccsm* jac, int* evaluations,
                                     void* adata);

// jacType 0: analytic Jacobian; 1: finite differences over the structure
// that a Jacobian function supplies; 2: finite differences over a structure
// discovered by perturbation. Returns the
// number of iterations, or -1 when the run failed (reasons 4, 7 and 8 to 12);
// the reason is in info[SPLM_INFO_REASON] when info is given.
int splm_core(splm_residual_func func, const splm_jacobian_funcs* jac, int jacType, splm_ata_pattern_func pattern,
              double* p, const double* x, int nvars, int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax,
              const double* opts, double* info, void* adata, splm_iteration_func iteration);

// What a run may take from and give back to its caller beyond the core's
// arguments: a CHOLMOD state kept across runs (null: the run keeps its own
// and releases it), where the time went, and the BLAS threads of each
// factorisation: 0 leaves BLAS and OpenMP as they are; n > 0 sets n BLAS
// threads; a negative value takes the processors other processes leave free
// at each factorisation, at most -blasThreads. CHOLMOD's own OpenMP teams
// are kept serial during the factorisation (SerialOpenMpScope): they add
// little to BLAS's threads and stall a loaded machine.
//
// iterative: null, or the settings under which systems of at least
// minimumOrder unknowns are solved by conjugate gradients instead of
// CHOLMOD; a solve that does not converge counts as a failed step (the
// damping grows, as after a factorisation that failed). The gain the step
// predicts then includes the solve's remaining residual. With a Jacobian in
// rows that holds at most twice the lower entries of its J^T J structure
// (from the pattern function), such a run never forms J^T J: the solves take products
// with J and J^T (splm_pcg_solve_jacobian).
struct splm_run_extras
{
    splm_cholmod_state** keptSolver = nullptr;
    double normalEquationsSeconds = 0.0; // J^T J and J^T e, structure set-up included
    double linearSolveSeconds = 0.0;     // analysis, factorisations and solves
    int blasThreads = 0;
    const splm_pcg_settings* iterative = nullptr;
    int iterativeSolves = 0;     // added to
    int iterativeIterations = 0; // added to
    int iterativeFailures = 0;   // solves that did not converge, added to
    // The run's one hook into its caller: its stop request. The core reads it
    // before every damped solve (a CHOLMOD factorisation under way cannot be
    // interrupted); the parts that can run long inside an iteration (the
    // caller's evaluations, the normal equations, the conjugate-gradient
    // preparation and iterations) read it themselves and return a cancelled
    // status, which the core reads instead of the token. A caller whose
    // evaluations do not read it still sees the run stop before the next
    // damped solve. Either way the run ends with SPLM_STOP_CANCELLED, p
    // holding the last accepted step, no further part of the run starts (the
    // iteration function is not called again), and the run's own arrays are
    // freed after it has returned: handed over to the late release
    // (Velm::releaseLater), or put into cancelledArrays when the caller gives
    // one, to go with the caller's own hand-over. The core tells its
    // caller nothing else while it runs: a caller that wants to hear from a
    // long iteration hears it in its own evaluations, which the core calls,
    // and through iterative->progress after every conjugate-gradient iteration.
    Velm::CancelToken cancel;
    // Where a cancelled run leaves its own arrays (null: the run hands them over
    // itself); replaces what it held.
    Velm::LateReleaseItem* cancelledArrays = nullptr;
    // The entries of J^T J's lower triangle when the caller knows them ahead
    // (its pattern function's structure), else -1: an iterative run then
    // decides to go without J^T J before any of its memory is taken.
    long long lowerNonzeros = -1;
};

// splm_core with extras (may be null; the times are added to).
int splm_core_extras(splm_residual_func func, const splm_jacobian_funcs* jac, int jacType,
                     splm_ata_pattern_func pattern, double* p, const double* x, int nvars, int nconvars, int nobs,
                     int Jnnz, int JtJnnz, int itmax, const double* opts, double* info, void* adata,
                     splm_iteration_func iteration, splm_run_extras* extras);

void splm_default_AtA_pattern(splm_crsm* jac, int nconvars, splm_ccsm* AtA, int lower, void* adata);

int splm_run_jac_crs(splm_residual_func func, splm_jac_crs_func jac, double* p, const double* x, int nvars,
                     int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                     void* adata);
int splm_run_jac_crs_observed(splm_residual_func func, splm_jac_crs_func jac, splm_ata_pattern_func pattern, double* p,
                              const double* x, int nvars, int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax,
                              const double* opts, double* info, void* adata, splm_iteration_func iteration);
int splm_run_jac_crs_observed_extras(splm_residual_func func, splm_jac_crs_func jac, splm_ata_pattern_func pattern,
                                     double* p, const double* x, int nvars, int nconvars, int nobs, int Jnnz,
                                     int JtJnnz, int itmax, const double* opts, double* info, void* adata,
                                     splm_iteration_func iteration, splm_run_extras* extras);
int splm_run_jac_ccs(splm_residual_func func, splm_jac_ccs_func jac, double* p, const double* x, int nvars,
                     int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                     void* adata);
// jac supplies the structure only and may be null (structure discovered).
int splm_run_fdiff_crs(splm_residual_func func, splm_jac_crs_func jac, double* p, const double* x, int nvars,
                       int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                       void* adata);
int splm_run_fdiff_ccs(splm_residual_func func, splm_jac_ccs_func jac, double* p, const double* x, int nvars,
                       int nconvars, int nobs, int Jnnz, int JtJnnz, int itmax, const double* opts, double* info,
                       void* adata);
