// Sparse Cholesky solve through CHOLMOD with the symbolic analysis kept
// between the systems of one run, or across runs while the structure stays.
#include "splm.h"

#include <cholmod.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct splm_cholmod_state
{
    int n;
    cholmod_common common;
    cholmod_sparse matrix;
    cholmod_dense rightHandSide;
    cholmod_factor* factor;
    // The structure the factor was analysed for (mode 4 compares with it).
    int analysedEntries;
    int* analysedPointers;
    int* analysedRows;
    int analyses;
};

namespace {

void describeMatrix(splm_cholmod_state* s, const splm_ccsm* A)
{
    cholmod_sparse& m = s->matrix;
    m.nrow = m.ncol = size_t(s->n);
    m.nzmax = size_t(A->nnz > 0 ? A->nnz : 0);
    m.p = A->columnPointers;
    m.i = A->rowIndices;
    m.nz = nullptr;
    m.x = A->values;
    m.z = nullptr;
    m.stype = -1;
    m.itype = CHOLMOD_INT;
    m.xtype = CHOLMOD_REAL;
    m.dtype = CHOLMOD_DOUBLE;
    m.sorted = 1;
    m.packed = 1;
}

void forgetAnalysis(splm_cholmod_state* s)
{
    if (s->factor)
        cholmod_free_factor(&s->factor, &s->common);
    std::free(s->analysedPointers);
    std::free(s->analysedRows);
    s->analysedPointers = nullptr;
    s->analysedRows = nullptr;
    s->analysedEntries = 0;
}

void release(splm_cholmod_state** state)
{
    splm_cholmod_state* s = *state;
    if (!s)
        return;
    forgetAnalysis(s);
    cholmod_finish(&s->common);
    std::free(s);
    *state = nullptr;
}

int usedEntries(const splm_ccsm* A)
{
    return A->nc > 0 ? A->columnPointers[A->nc] : 0;
}

bool analysedFor(const splm_cholmod_state* s, const splm_ccsm* A)
{
    if (!s->factor || !s->analysedPointers || s->n != A->nr)
        return false;
    const int entries = usedEntries(A);
    return entries == s->analysedEntries
           && std::memcmp(s->analysedPointers, A->columnPointers, sizeof(int) * size_t(s->n + 1)) == 0
           && std::memcmp(s->analysedRows, A->rowIndices, sizeof(int) * size_t(entries)) == 0;
}

splm_cholmod_state* startState()
{
    auto* s = static_cast<splm_cholmod_state*>(splm_malloc_or_report(__FILE__, __LINE__, sizeof(splm_cholmod_state)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof(*s));
    cholmod_start(&s->common);
    return s;
}

// Analyses A into s (dropping an earlier analysis) and remembers its
// structure. Returns SPLM_AXB_SOLVED or a failure; s stays usable for a
// later analysis either way.
int analyse(splm_cholmod_state* s, const splm_ccsm* A)
{
    forgetAnalysis(s);
    s->n = A->nr;
    describeMatrix(s, A);
    s->factor = cholmod_analyze(&s->matrix, &s->common);
    if (!s->factor) {
        std::fprintf(stderr, "Unsuccessful termination of cholmod_analyze()\n");
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_ANALYSIS_FAILED;
    }
    ++s->analyses;
    const int entries = usedEntries(A);
    s->analysedPointers = static_cast<int*>(splm_malloc_or_report(__FILE__, __LINE__, sizeof(int) * size_t(s->n + 1)));
    s->analysedRows =
        static_cast<int*>(splm_malloc_or_report(__FILE__, __LINE__, sizeof(int) * size_t(entries > 0 ? entries : 1)));
    if (!s->analysedPointers || !s->analysedRows) {
        forgetAnalysis(s);
        return SPLM_AXB_OUT_OF_MEMORY;
    }
    std::memcpy(s->analysedPointers, A->columnPointers, sizeof(int) * size_t(s->n + 1));
    std::memcpy(s->analysedRows, A->rowIndices, sizeof(int) * size_t(entries));
    s->analysedEntries = entries;
    cholmod_dense& rhs = s->rightHandSide;
    rhs.nrow = size_t(s->n);
    rhs.ncol = 1;
    rhs.nzmax = size_t(s->n);
    rhs.d = size_t(s->n);
    rhs.x = nullptr;
    rhs.z = nullptr;
    rhs.xtype = CHOLMOD_REAL;
    rhs.dtype = CHOLMOD_DOUBLE;
    return SPLM_AXB_SOLVED;
}

// CHOLMOD's default simplicial factorisation is LDL^T, which succeeds on
// indefinite matrices too; the caller needs to know that the damped normal
// matrix was not positive definite, so every pivot of D must be positive.
bool positivePivots(const cholmod_factor* L)
{
    if (L->is_ll || L->is_super)
        return true;
    const int* p = static_cast<const int*>(L->p);
    const double* x = static_cast<const double*>(L->x);
    for (size_t j = 0; j < L->n; ++j)
        if (!(x[p[j]] > 0.0))
            return false;
    return true;
}

int factorizeAndSolve(splm_cholmod_state* s, const splm_ccsm* A, double* b, double* x)
{
    describeMatrix(s, A);
    if (!cholmod_factorize(&s->matrix, s->factor, &s->common)) {
        std::fprintf(stderr, "Unsuccessful termination of cholmod_factorize()\n");
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_NOT_POSITIVE_DEFINITE;
    }
    if (s->common.status == CHOLMOD_OUT_OF_MEMORY)
        return SPLM_AXB_OUT_OF_MEMORY;
    if (s->factor->minor < size_t(s->n) || !positivePivots(s->factor))
        return SPLM_AXB_NOT_POSITIVE_DEFINITE;
    s->rightHandSide.x = b;
    cholmod_dense* solution = cholmod_solve(CHOLMOD_A, s->factor, &s->rightHandSide, &s->common);
    if (!solution)
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_NOT_POSITIVE_DEFINITE;
    std::memcpy(x, solution->x, sizeof(double) * size_t(s->n));
    cholmod_free_dense(&solution, &s->common);
    return SPLM_AXB_SOLVED;
}

} // namespace

int splm_Axb_CHOLMOD(const splm_ccsm* A, double* b, splm_cholmod_state** state, int mode, double* x)
{
    if (mode < 0 || mode > 4 || !state) {
        std::fprintf(stderr, "Unknown mode %d in splm_Axb_CHOLMOD()!\n", mode);
        return SPLM_AXB_BAD_ARGUMENT;
    }
    if (mode == 3) {
        release(state);
        return SPLM_AXB_SOLVED;
    }
    if (!A || A->nr != A->nc) {
        std::fprintf(stderr, "Non-square matrix passed to splm_Axb_CHOLMOD()!\n");
        return SPLM_AXB_BAD_ARGUMENT;
    }
    if (mode == 2 && (!*state || !(*state)->factor || (*state)->n != A->nr)) {
        std::fprintf(stderr, "splm_Axb_CHOLMOD(): mode 2 without a kept analysis of this order\n");
        return SPLM_AXB_BAD_ARGUMENT;
    }
    if (mode <= 1)
        release(state);
    if (!*state) {
        *state = startState();
        if (!*state)
            return SPLM_AXB_OUT_OF_MEMORY;
    }
    if (mode != 2 && !(mode == 4 && analysedFor(*state, A))) {
        const int analysed = analyse(*state, A);
        if (analysed != SPLM_AXB_SOLVED) {
            // A state of the caller's stays for later structures; one of
            // this call's goes.
            if (mode != 4)
                release(state);
            return analysed;
        }
    }
    const int result = factorizeAndSolve(*state, A, b, x);
    if (mode == 0)
        release(state);
    return result;
}

int splm_cholmod_analyses(const splm_cholmod_state* state)
{
    return state ? state->analyses : 0;
}
