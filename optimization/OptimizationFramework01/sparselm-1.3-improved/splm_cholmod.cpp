// Sparse Cholesky solve through CHOLMOD with the symbolic analysis kept
// between the systems of one run.
#include "splm.h"

#include <cholmod.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct splm_cholmod_state {
    int n;
    cholmod_common common;
    cholmod_sparse matrix;
    cholmod_dense rightHandSide;
    cholmod_factor* factor;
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

void release(splm_cholmod_state** state)
{
    splm_cholmod_state* s = *state;
    if (!s)
        return;
    if (s->factor)
        cholmod_free_factor(&s->factor, &s->common);
    cholmod_finish(&s->common);
    std::free(s);
    *state = nullptr;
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
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY
                                                         : SPLM_AXB_NOT_POSITIVE_DEFINITE;
    }
    if (s->common.status == CHOLMOD_OUT_OF_MEMORY)
        return SPLM_AXB_OUT_OF_MEMORY;
    if (s->factor->minor < size_t(s->n) || !positivePivots(s->factor))
        return SPLM_AXB_NOT_POSITIVE_DEFINITE;
    s->rightHandSide.x = b;
    cholmod_dense* solution = cholmod_solve(CHOLMOD_A, s->factor, &s->rightHandSide, &s->common);
    if (!solution)
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY
                                                         : SPLM_AXB_NOT_POSITIVE_DEFINITE;
    std::memcpy(x, solution->x, sizeof(double) * size_t(s->n));
    cholmod_free_dense(&solution, &s->common);
    return SPLM_AXB_SOLVED;
}

} // namespace

int splm_Axb_CHOLMOD(const splm_ccsm* A, double* b, splm_cholmod_state** state, int mode,
                     double* x)
{
    if (mode < 0 || mode > 3 || !state) {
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
    if (mode == 2 && (!*state || (*state)->n != A->nr)) {
        std::fprintf(stderr, "splm_Axb_CHOLMOD(): mode 2 without a kept analysis of this order\n");
        return SPLM_AXB_BAD_ARGUMENT;
    }
    if (mode <= 1) {
        release(state);
        auto* s = static_cast<splm_cholmod_state*>(
            splm_malloc_or_report(__FILE__, __LINE__, sizeof(splm_cholmod_state)));
        if (!s)
            return SPLM_AXB_OUT_OF_MEMORY;
        std::memset(s, 0, sizeof(*s));
        s->n = A->nr;
        cholmod_start(&s->common);
        *state = s;
        describeMatrix(s, A);
        s->factor = cholmod_analyze(&s->matrix, &s->common);
        if (!s->factor) {
            std::fprintf(stderr, "Unsuccessful termination of cholmod_analyze()\n");
            const bool memory = s->common.status == CHOLMOD_OUT_OF_MEMORY;
            release(state);
            return memory ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_ANALYSIS_FAILED;
        }
        cholmod_dense& rhs = s->rightHandSide;
        rhs.nrow = size_t(s->n);
        rhs.ncol = 1;
        rhs.nzmax = size_t(s->n);
        rhs.d = size_t(s->n);
        rhs.x = nullptr;
        rhs.z = nullptr;
        rhs.xtype = CHOLMOD_REAL;
        rhs.dtype = CHOLMOD_DOUBLE;
    }
    const int result = factorizeAndSolve(*state, A, b, x);
    if (mode == 0)
        release(state);
    return result;
}
