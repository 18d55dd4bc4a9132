// Sparse Cholesky solve through CHOLMOD with the symbolic analysis kept
// between the systems of one run, or across runs while the structure stays.
//
// CHOLMOD's fill-reducing ordering P is found once per structure. Handed the
// lower triangle of A with that ordering, every cholmod_factorize would build
// P A P^T by two transposes (the size of the matrix each, in time and in
// memory). Instead the analysis also makes the lower pattern of P A P^T with,
// for every entry of A, its place there, and a factor analysed for the
// natural order of that permuted matrix (the same supernodes, fill and flops,
// since P already holds the postorder). Each factorisation then copies A's
// values into the kept permuted matrix, which CHOLMOD takes as it is; the
// right-hand side and the solution are permuted around the solve.
#include "splm.h"
#include "splm_pooled_array.h"

#include <cholmod.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <new>
#include <vector>

struct splm_cholmod_state
{
    int n = 0;
    cholmod_common common;
    cholmod_factor* factor = nullptr;
    // Whether the factor is of P A P^T (else of A itself, when CHOLMOD chose
    // the natural order).
    bool permuted = false;
    // Variable permutation[k] of A is variable k of the factored matrix.
    std::vector<int> permutation;
    // The lower triangle of P A P^T, rows ascending, and for every entry of
    // the analysed A its place there (-1 for entries above the diagonal,
    // which CHOLMOD ignores).
    std::vector<int> permutedPointers;
    splm_pooled_array<int> permutedRows;
    splm_pooled_array<double> permutedValues;
    splm_pooled_array<int> destination;
    // The structure the factor was analysed for (mode 4 compares with it).
    int analysedEntries = 0;
    std::vector<int> analysedPointers;
    std::vector<int> analysedRows; // only when the factor is of A itself
    int analyses = 0;
    double analysedFlops = 0.0;
    double analysedFactorEntries = 0.0;
    // Solve workspaces kept between calls.
    std::vector<double> permutedRightHandSide;
    cholmod_dense* solution = nullptr;
    cholmod_dense* solveWorkY = nullptr;
    cholmod_dense* solveWorkE = nullptr;
    splm_normal_eqs_work* normalWork = nullptr;
    splm_ccsm normalMatrix{-1, -1, -1, nullptr, nullptr, nullptr};
};

namespace {

cholmod_sparse lowerView(int n, int* pointers, int* rows, double* values)
{
    cholmod_sparse m;
    std::memset(&m, 0, sizeof(m));
    m.nrow = m.ncol = size_t(n);
    m.nzmax = size_t(n > 0 ? pointers[n] : 0);
    m.p = pointers;
    m.i = rows;
    m.nz = nullptr;
    m.x = values;
    m.z = nullptr;
    m.stype = -1;
    m.itype = CHOLMOD_INT;
    m.xtype = values ? CHOLMOD_REAL : CHOLMOD_PATTERN;
    m.dtype = CHOLMOD_DOUBLE;
    m.sorted = 1;
    m.packed = 1;
    return m;
}

void freeSolveWork(splm_cholmod_state* s)
{
    cholmod_free_dense(&s->solution, &s->common);
    cholmod_free_dense(&s->solveWorkY, &s->common);
    cholmod_free_dense(&s->solveWorkE, &s->common);
}

void forgetAnalysis(splm_cholmod_state* s)
{
    if (s->factor)
        cholmod_free_factor(&s->factor, &s->common);
    freeSolveWork(s);
    s->permuted = false;
    s->analysedEntries = 0;
    // Swapping with empty vectors returns their memory now, not at the end.
    std::vector<int>().swap(s->permutation);
    std::vector<int>().swap(s->permutedPointers);
    s->permutedRows.release();
    s->permutedValues.release();
    s->destination.release();
    std::vector<int>().swap(s->analysedPointers);
    std::vector<int>().swap(s->analysedRows);
    std::vector<double>().swap(s->permutedRightHandSide);
}

void release(splm_cholmod_state** state)
{
    splm_cholmod_state* s = *state;
    if (!s)
        return;
    forgetAnalysis(s);
    splm_normal_eqs_work_free(&s->normalWork);
    if (s->normalMatrix.columnPointers)
        splm_ccsm_free(&s->normalMatrix);
    cholmod_finish(&s->common);
    delete s;
    *state = nullptr;
}

int usedEntries(const splm_ccsm* A)
{
    return A->nc > 0 ? A->columnPointers[A->nc] : 0;
}

// Whether A has the analysed structure. A permuted analysis keeps no copy of
// A's rows: the places of A's entries in the permuted pattern are distinct,
// so A has exactly the analysed entries when each of its entries, mapped by
// the permutation, sits at its recorded place.
bool analysedFor(const splm_cholmod_state* s, const splm_ccsm* A)
{
    if (!s->factor || s->analysedPointers.empty() || s->n != A->nr)
        return false;
    const int entries = usedEntries(A);
    if (entries != s->analysedEntries
        || !std::equal(s->analysedPointers.begin(), s->analysedPointers.end(), A->columnPointers))
        return false;
    if (!s->permuted)
        return std::equal(s->analysedRows.begin(), s->analysedRows.end(), A->rowIndices);
    std::vector<int> inverse(size_t(s->n));
    for (int k = 0; k < s->n; ++k)
        inverse[size_t(s->permutation[size_t(k)])] = k;
    const int* pp = s->permutedPointers.data();
    const int* pr = s->permutedRows.data();
    for (int j = 0; j < s->n; ++j)
        for (int q = A->columnPointers[j]; q < A->columnPointers[j + 1]; ++q) {
            const int i = A->rowIndices[q];
            const int at = s->destination[size_t(q)];
            if (unsigned(i) >= unsigned(s->n) || (i < j) != (at < 0))
                return false;
            if (at < 0)
                continue;
            const int row = std::max(inverse[size_t(i)], inverse[size_t(j)]);
            const int column = std::min(inverse[size_t(i)], inverse[size_t(j)]);
            if (pr[at] != row || at < pp[column] || at >= pp[column + 1])
                return false;
        }
    return true;
}

splm_cholmod_state* startState()
{
    // Every CHOLMOD call of the solver starts here: the allocator is switched
    // once, before any thread's first call, so no thread ever sees it change.
    SparseLMBackend::useLargeBlockPoolForCholmod();
    auto* s = new (std::nothrow) splm_cholmod_state;
    if (!s) {
        std::fprintf(stderr, "memory allocation request failed for the CHOLMOD state\n");
        return nullptr;
    }
    cholmod_start(&s->common);
    return s;
}

int analysisFailure(splm_cholmod_state* s, const char* what)
{
    std::fprintf(stderr, "Unsuccessful termination of %s\n", what);
    const bool memory = s->common.status == CHOLMOD_OUT_OF_MEMORY;
    forgetAnalysis(s);
    return memory ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_ANALYSIS_FAILED;
}

// The lower pattern of P A P^T, rows ascending in each column, and where
// each entry of A goes: entries are bucketed by their new row first, then
// dealt into their new columns in that order.
void buildPermutedPattern(splm_cholmod_state* s, const splm_ccsm* A)
{
    const int n = s->n;
    const int entries = usedEntries(A);
    std::vector<int> inverse(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        inverse[size_t(s->permutation[size_t(k)])] = k;
    std::vector<int> rowStart(size_t(n) + 1, 0);
    s->permutedPointers.assign(size_t(n) + 1, 0);
    for (int j = 0; j < n; ++j)
        for (int q = A->columnPointers[j]; q < A->columnPointers[j + 1]; ++q) {
            const int i = A->rowIndices[q];
            if (i < j)
                continue;
            ++rowStart[size_t(std::max(inverse[size_t(i)], inverse[size_t(j)])) + 1];
            ++s->permutedPointers[size_t(std::min(inverse[size_t(i)], inverse[size_t(j)])) + 1];
        }
    for (int k = 0; k < n; ++k) {
        rowStart[size_t(k) + 1] += rowStart[size_t(k)];
        s->permutedPointers[size_t(k) + 1] += s->permutedPointers[size_t(k)];
    }
    const int kept = s->permutedPointers[size_t(n)];
    // Entries of A by new row: their positions in A and their new columns.
    splm_pooled_array<int> byRow, newColumn;
    byRow.ensure(size_t(kept));
    newColumn.ensure(size_t(kept));
    {
        std::vector<int> fill(rowStart.begin(), rowStart.end() - 1);
        for (int j = 0; j < n; ++j)
            for (int q = A->columnPointers[j]; q < A->columnPointers[j + 1]; ++q) {
                const int i = A->rowIndices[q];
                if (i < j)
                    continue;
                const int at = fill[size_t(std::max(inverse[size_t(i)], inverse[size_t(j)]))]++;
                byRow[size_t(at)] = q;
                newColumn[size_t(at)] = std::min(inverse[size_t(i)], inverse[size_t(j)]);
            }
    }
    int* destination = s->destination.ensure(size_t(entries));
    std::fill(destination, destination + entries, -1);
    s->permutedRows.ensure(size_t(kept));
    s->permutedValues.ensure(size_t(kept));
    std::vector<int> fill(s->permutedPointers.begin(), s->permutedPointers.end() - 1);
    for (int row = 0; row < n; ++row)
        for (int t = rowStart[size_t(row)]; t < rowStart[size_t(row) + 1]; ++t) {
            const int at = fill[size_t(newColumn[size_t(t)])]++;
            s->permutedRows[size_t(at)] = row;
            s->destination[size_t(byRow[size_t(t)])] = at;
        }
}

// Analyses A into s (dropping an earlier analysis) and remembers its
// structure. Returns SPLM_AXB_SOLVED or a failure; s stays usable for a
// later analysis either way.
int analyse(splm_cholmod_state* s, const splm_ccsm* A)
{
    forgetAnalysis(s);
    s->n = A->nr;
    cholmod_sparse pattern = lowerView(s->n, A->columnPointers, A->rowIndices, nullptr);
    cholmod_factor* ordered = cholmod_analyze(&pattern, &s->common);
    if (!ordered)
        return analysisFailure(s, "cholmod_analyze()");
    s->analysedFlops = s->common.fl;
    s->analysedFactorEntries = s->common.lnz;
    try {
        const int entries = usedEntries(A);
        s->analysedPointers.assign(A->columnPointers, A->columnPointers + s->n + 1);
        s->analysedEntries = entries;
        if (ordered->ordering == CHOLMOD_NATURAL) {
            s->factor = ordered;
            s->analysedRows.assign(A->rowIndices, A->rowIndices + entries);
        } else {
            const int* perm = static_cast<const int*>(ordered->Perm);
            s->permutation.assign(perm, perm + s->n);
            cholmod_free_factor(&ordered, &s->common);
            buildPermutedPattern(s, A);
            s->permuted = true;
            // The natural order of the permuted matrix, without a postorder
            // (the permutation holds one already).
            cholmod_sparse permutedPattern =
                lowerView(s->n, s->permutedPointers.data(), s->permutedRows.data(), nullptr);
            const int methods = s->common.nmethods;
            const int postorder = s->common.postorder;
            const auto method = s->common.method[0];
            s->common.nmethods = 1;
            s->common.method[0].ordering = CHOLMOD_NATURAL;
            s->common.postorder = 0;
            s->factor = cholmod_analyze(&permutedPattern, &s->common);
            s->common.nmethods = methods;
            s->common.postorder = postorder;
            s->common.method[0] = method;
            if (!s->factor)
                return analysisFailure(s, "cholmod_analyze() of the permuted matrix");
            s->analysedFlops = s->common.fl;
            s->analysedFactorEntries = s->common.lnz;
        }
        s->permutedRightHandSide.resize(size_t(s->n > 0 ? s->n : 1));
    } catch (const std::bad_alloc&) {
        if (ordered)
            cholmod_free_factor(&ordered, &s->common);
        std::fprintf(stderr, "memory allocation request failed in splm_Axb_CHOLMOD() [n=%d]\n", s->n);
        forgetAnalysis(s);
        return SPLM_AXB_OUT_OF_MEMORY;
    }
    ++s->analyses;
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
    const int n = s->n;
    cholmod_sparse matrix;
    if (s->permuted) {
        const int entries = s->analysedEntries;
        const int* destination = s->destination.data();
        double* values = s->permutedValues.data();
        for (int q = 0; q < entries; ++q)
            if (destination[q] >= 0)
                values[destination[q]] = A->values[q];
        matrix = lowerView(n, s->permutedPointers.data(), s->permutedRows.data(), values);
    } else {
        matrix = lowerView(n, A->columnPointers, A->rowIndices, A->values);
    }
    if (!cholmod_factorize(&matrix, s->factor, &s->common)) {
        std::fprintf(stderr, "Unsuccessful termination of cholmod_factorize()\n");
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_NOT_POSITIVE_DEFINITE;
    }
    if (s->common.status == CHOLMOD_OUT_OF_MEMORY)
        return SPLM_AXB_OUT_OF_MEMORY;
    if (s->factor->minor < size_t(n) || !positivePivots(s->factor))
        return SPLM_AXB_NOT_POSITIVE_DEFINITE;
    double* rhs = s->permutedRightHandSide.data();
    if (s->permuted)
        for (int k = 0; k < n; ++k)
            rhs[k] = b[s->permutation[size_t(k)]];
    else
        std::memcpy(rhs, b, sizeof(double) * size_t(n));
    cholmod_dense dense;
    std::memset(&dense, 0, sizeof(dense));
    dense.nrow = size_t(n);
    dense.ncol = 1;
    dense.nzmax = size_t(n);
    dense.d = size_t(n);
    dense.x = rhs;
    dense.xtype = CHOLMOD_REAL;
    dense.dtype = CHOLMOD_DOUBLE;
    if (!cholmod_solve2(CHOLMOD_A, s->factor, &dense, nullptr, &s->solution, nullptr, &s->solveWorkY, &s->solveWorkE,
                        &s->common))
        return s->common.status == CHOLMOD_OUT_OF_MEMORY ? SPLM_AXB_OUT_OF_MEMORY : SPLM_AXB_NOT_POSITIVE_DEFINITE;
    const double* y = static_cast<const double*>(s->solution->x);
    if (s->permuted)
        for (int k = 0; k < n; ++k)
            x[s->permutation[size_t(k)]] = y[k];
    else
        std::memcpy(x, y, sizeof(double) * size_t(n));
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
    // Mode 2 trusts the caller that A has the analysed structure; a matrix
    // with another number of entries would be read beyond its arrays.
    if (mode == 2 && usedEntries(A) != (*state)->analysedEntries) {
        std::fprintf(stderr, "splm_Axb_CHOLMOD(): mode 2 with a structure other than the analysed one\n");
        return SPLM_AXB_BAD_ARGUMENT;
    }
    const int result = factorizeAndSolve(*state, A, b, x);
    if (mode == 0)
        release(state);
    return result;
}

int splm_cholmod_prepare(int n, int* pointers, int* rows, splm_cholmod_state** state)
{
    if (!state || n < 0 || !pointers || !rows) {
        std::fprintf(stderr, "splm_cholmod_prepare(): no structure to prepare for\n");
        return SPLM_AXB_BAD_ARGUMENT;
    }
    if (!*state) {
        *state = startState();
        if (!*state)
            return SPLM_AXB_OUT_OF_MEMORY;
    }
    splm_ccsm structure{n, n, pointers[n], nullptr, rows, pointers};
    splm_cholmod_state* s = *state;
    if (!analysedFor(s, &structure)) {
        const int analysed = analyse(s, &structure);
        if (analysed != SPLM_AXB_SOLVED)
            return analysed;
    }
    // The factorisation allocates its values through CHOLMOD's allocator
    // (the pool of large blocks); a block of that size touched and freed now
    // is the one it will be given.
    if (s->factor && s->factor->is_super && s->factor->xsize > 0) {
        const size_t bytes = s->factor->xsize * sizeof(double);
        if (bytes >= SparseLMBackend::largeBlockThreshold) {
            auto* block = static_cast<unsigned char*>(SparseLMBackend::allocateLargeBlock(bytes));
            if (block) {
                for (size_t at = 0; at < bytes; at += 4096)
                    block[at] = 0;
                SparseLMBackend::releaseLargeBlock(block);
            }
        }
    }
    return SPLM_AXB_SOLVED;
}

int splm_cholmod_analyses(const splm_cholmod_state* state)
{
    return state ? state->analyses : 0;
}

int splm_cholmod_factor_cost(const splm_cholmod_state* state, double* flops, double* factorEntries)
{
    if (!state || !state->factor)
        return 0;
    if (flops)
        *flops = state->analysedFlops;
    if (factorEntries)
        *factorEntries = state->analysedFactorEntries;
    return 1;
}

splm_normal_eqs_work** splm_cholmod_normal_work(splm_cholmod_state** state)
{
    if (!state)
        return nullptr;
    if (!*state)
        *state = startState();
    return *state ? &(*state)->normalWork : nullptr;
}

void splm_cholmod_keep_normal_matrix(splm_cholmod_state* state, splm_ccsm* A)
{
    if (!state || !A || !A->columnPointers)
        return;
    if (state->normalMatrix.columnPointers)
        splm_ccsm_free(&state->normalMatrix);
    state->normalMatrix = *A;
    *A = splm_ccsm{-1, -1, -1, nullptr, nullptr, nullptr};
}

void splm_cholmod_take_normal_matrix(splm_cholmod_state* state, splm_ccsm* A)
{
    if (!state || !A || A->columnPointers || !state->normalMatrix.columnPointers)
        return;
    *A = state->normalMatrix;
    state->normalMatrix = splm_ccsm{-1, -1, -1, nullptr, nullptr, nullptr};
}
