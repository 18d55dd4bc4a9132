// Finite-difference Jacobians for the core: values over a known structure
// by column groups, and discovery of an unknown structure.
#include "splm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The step is the larger of delta and one ten-thousandth of the value's size. With delta 1e-6, a
// value of 50 moves by 0.005, while a value of 0 still moves by 1e-6, so the later division by the
// step stays defined.
double stepFor(double delta, double value)
{
    return std::max(delta, std::fabs(1e-4 * value));
}

} // namespace

// Columns that share no row are perturbed together, since each residual's change then belongs to
// one column of the group. Columns with rows {0,1}, {1,2} and {2,3} need two groups: the first
// with the third, then the second alone. In forward mode ctx->fp must already hold the residuals
// at p; in central mode it is overwritten.
int splm_fdiff_jac_ccs(double* p, splm_ccsm* jac, int nvars, int nobs, void* fdiffContext)
{
    auto* ctx = static_cast<splm_fdiff_context*>(fdiffContext);
    const int* cp = jac->columnPointers;
    const int* ri = jac->rowIndices;
    // Row r belongs to the group of column mark[r] while that group is built.
    std::vector<int> mark(size_t(nobs), -1);
    std::vector<char> done(size_t(nvars), 0);
    std::vector<int> group;
    std::vector<double> steps(size_t(nvars), 0.0);
    for (int i = 0; i < nvars; ++i) {
        if (done[size_t(i)])
            continue;
        done[size_t(i)] = 1;
        if (cp[i] == cp[i + 1])
            continue;
        group.assign(1, i);
        for (int q = cp[i]; q < cp[i + 1]; ++q)
            mark[size_t(ri[q])] = i;
        for (int k = i + 1; k < nvars; ++k) {
            if (done[size_t(k)])
                continue;
            if (cp[k] == cp[k + 1]) {
                done[size_t(k)] = 1;
                continue;
            }
            // A mark left by an earlier group holds another column's number, so it counts as free
            // and mark needs no clearing between groups.
            bool free = true;
            for (int q = cp[k]; q < cp[k + 1] && free; ++q)
                free = mark[size_t(ri[q])] != i;
            if (!free)
                continue;
            for (int q = cp[k]; q < cp[k + 1]; ++q)
                mark[size_t(ri[q])] = i;
            done[size_t(k)] = 1;
            group.push_back(k);
        }
        for (int j : group) {
            steps[size_t(j)] = stepFor(ctx->step, p[j]);
            p[j] += steps[size_t(j)];
        }
        int status = ctx->func(p, ctx->scratch, nvars, nobs, ctx->adata);
        ++ctx->evaluations;
        double scale = 1.0;
        if (ctx->forward) {
            for (int j : group)
                p[j] -= steps[size_t(j)];
        } else {
            // p stands at p + h here, so two steps back reach p - h. The residuals then lie 2h
            // apart, hence the scale of 0.5.
            for (int j : group)
                p[j] -= 2.0 * steps[size_t(j)];
            if (status == SPLM_EVALUATED)
                status = ctx->func(p, ctx->fp, nvars, nobs, ctx->adata);
            ++ctx->evaluations;
            // p is put back before the status is checked, so an early return does not leave it
            // displaced.
            for (int j : group)
                p[j] += steps[size_t(j)];
            scale = 0.5;
        }
        if (status != SPLM_EVALUATED)
            return status;
        for (int j : group)
            for (int q = cp[j]; q < cp[j + 1]; ++q)
                jac->values[q] = scale * (ctx->scratch[ri[q]] - ctx->fp[ri[q]]) / steps[size_t(j)];
    }
    return SPLM_EVALUATED;
}

// An entry is recorded where a residual changes when one variable moves, so a dependence that has
// no effect at this p is missed. On failure jac holds no structure.
int splm_discover_jacobian_structure(splm_residual_func func, double* p, int nvars, int nobs, int capacity,
                                     double delta, double* fp, double* scratch, splm_ccsm* jac, int* evaluations,
                                     void* adata)
{
    if (splm_ccsm_alloc_novalues(jac, nobs, nvars, capacity > 0 ? capacity : 128) != 0)
        return -1;
    // A structure found from a cancelled evaluation is of no use either: the
    // run reads its cancel before it takes a step.
    (void)func(p, fp, nvars, nobs, adata);
    ++*evaluations;
    // A negative delta (central differences) still perturbs by its size.
    const double size = std::fabs(delta);
    int count = 0;
    for (int j = 0; j < nvars; ++j) {
        jac->columnPointers[j] = count;
        // Restoring the saved value is exact, whereas subtracting the step could leave a rounding
        // error.
        const double saved = p[j];
        p[j] += stepFor(size, saved);
        (void)func(p, scratch, nvars, nobs, adata);
        ++*evaluations;
        p[j] = saved;
        for (int i = 0; i < nobs; ++i) {
            // Written as a negation so that a NaN difference is skipped too.
            if (!(std::fabs(scratch[i] - fp[i]) > 0.0))
                continue;
            // Until the final trim, jac->nnz is the capacity and count the entries in use.
            if (count == jac->nnz && splm_ccsm_realloc_novalues(jac, nobs, nvars, 2 * jac->nnz) != 0) {
                splm_ccsm_free(jac);
                return -1;
            }
            jac->rowIndices[count++] = i;
        }
    }
    jac->columnPointers[nvars] = count;
    if (splm_ccsm_realloc_novalues(jac, nobs, nvars, count) != 0 || splm_ccsm_alloc_values(jac) != 0) {
        splm_ccsm_free(jac);
        return -1;
    }
    return 0;
}
