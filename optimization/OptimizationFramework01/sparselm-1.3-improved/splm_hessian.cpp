// Normal equations of a sparse Jacobian: the structure and values of A^T A
// and the gradient A^T e, for Jacobians in compressed columns or rows.
#include "splm.h"
#include "splm_pooled_array.h"

#include "services/threads/CancelToken.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

int splm_lower_bound(const int* a, int n, int v)
{
    int lo = 0, hi = n;
    while (hi - lo > 64) {
        const int mid = lo + (hi - lo) / 2;
        if (a[mid] < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    while (lo < n && a[lo] < v)
        ++lo;
    return lo;
}

int splm_setup_AtA_ccsA(const splm_ccsm* A, splm_ccsm* AtA, int lower)
{
    const int n = A->nc;
    const size_t maskBytes = size_t(A->nr / 8) + 1;
    unsigned char* mask = static_cast<unsigned char*>(splm_malloc_or_report(__FILE__, __LINE__, maskBytes));
    if (!mask)
        return -1;
    std::memset(mask, 0, maskBytes);
    const bool growing = AtA->nnz <= 0;
    if (growing && splm_ccsm_alloc_novalues(AtA, n, n, A->nnz > 0 ? A->nnz : n) != 0) {
        std::free(mask);
        return -1;
    }
    const int* cp = A->columnPointers;
    const int* ri = A->rowIndices;
    int count = 0;
    for (int j = 0; j < n; ++j) {
        AtA->columnPointers[j] = count;
        if (cp[j] == cp[j + 1])
            continue;
        for (int q = cp[j]; q < cp[j + 1]; ++q)
            mask[ri[q] >> 3] |= (unsigned char)(1u << (ri[q] & 7));
        const int first = ri[cp[j]], last = ri[cp[j + 1] - 1];
        for (int k = (lower == 1 ? j : 0); k < n; ++k) {
            if (cp[k] == cp[k + 1] || ri[cp[k]] > last || ri[cp[k + 1] - 1] < first)
                continue;
            bool shared = false;
            for (int q = cp[k]; q < cp[k + 1] && !shared; ++q)
                shared = (mask[ri[q] >> 3] >> (ri[q] & 7)) & 1u;
            if (!shared)
                continue;
            if (count >= AtA->nnz) {
                if (!growing) {
                    ++count; // counted only, reported below
                    continue;
                }
                if (splm_ccsm_realloc_novalues(AtA, n, n, 2 * AtA->nnz) != 0) {
                    std::free(mask);
                    splm_ccsm_free(AtA);
                    return -1;
                }
            }
            AtA->rowIndices[count++] = k;
        }
        for (int q = cp[j]; q < cp[j + 1]; ++q)
            mask[ri[q] >> 3] = 0;
    }
    std::free(mask);
    if (!growing && count > AtA->nnz) {
        std::fprintf(stderr,
                     "Preallocated size of array A^T*A does not match the number of detected "
                     "nonzeros in splm_setup_AtA_ccsA()! [%d != %d]\n",
                     AtA->nnz, count);
        return -1;
    }
    AtA->columnPointers[n] = count;
    if (growing) {
        if (splm_ccsm_realloc_novalues(AtA, n, n, count) != 0 || splm_ccsm_alloc_values(AtA) != 0) {
            splm_ccsm_free(AtA);
            return -1;
        }
    } else if (count < AtA->nnz) {
        std::fprintf(stderr,
                     "Warning: preallocated size of array A^T*A does not match the number of "
                     "detected nonzeros in splm_setup_AtA_ccsA()! [%d != %d]\n",
                     AtA->nnz, count);
    }
    return 0;
}

int splm_setup_AtA_crsA(const splm_crsm* A, int nconvars, splm_ccsm* AtA, int lower)
{
    const int used = A->rowPointers[A->nr];
    int* cp = static_cast<int*>(std::calloc(size_t(A->nc) + 1, sizeof(int)));
    int* ri = static_cast<int*>(std::malloc(size_t(used > 0 ? used : 1) * sizeof(int)));
    int* fill = static_cast<int*>(std::malloc(size_t(A->nc > 0 ? A->nc : 1) * sizeof(int)));
    if (!cp || !ri || !fill) {
        std::fprintf(stderr,
                     "memory allocation request failed in splm_setup_AtA_crsA() [nr=%d, nc=%d, "
                     "nnz=%d]\n",
                     A->nr, A->nc, A->nnz);
        std::free(cp);
        std::free(ri);
        std::free(fill);
        return -1;
    }
    for (int k = 0; k < used; ++k)
        ++cp[A->columnIndices[k] + 1];
    for (int j = 0; j < A->nc; ++j)
        cp[j + 1] += cp[j];
    std::memcpy(fill, cp, sizeof(int) * size_t(A->nc));
    for (int i = 0; i < A->nr; ++i)
        for (int k = A->rowPointers[i]; k < A->rowPointers[i + 1]; ++k)
            ri[fill[A->columnIndices[k]]++] = i;
    std::free(fill);
    splm_ccsm columns{A->nr, A->nc, used, nullptr, ri, cp};
    const int hidden = splm_ccsm_hide_leading_cols(&columns, nconvars);
    const int result = splm_setup_AtA_ccsA(&columns, AtA, lower);
    splm_ccsm_restore_leading_cols(&columns, nconvars, hidden);
    std::free(cp);
    std::free(ri);
    return result;
}

namespace {

// Dot product of two sorted sparse columns, galloping over the longer runs.
double sparseDot(const int* ra, const double* va, int na, const int* rb, const double* vb, int nb)
{
    double sum = 0.0;
    int i = 0, j = 0;
    while (i < na && j < nb) {
        if (ra[i] == rb[j]) {
            sum += va[i++] * vb[j++];
        } else if (ra[i] < rb[j]) {
            if (ra[na - 1] < rb[j])
                break;
            i += splm_lower_bound(ra + i, na - i, rb[j]);
        } else {
            if (rb[nb - 1] < ra[i])
                break;
            j += splm_lower_bound(rb + j, nb - j, ra[i]);
        }
    }
    return sum;
}

// Copies every lower entry (j, r), r < j, to the upper position (r, j).
void mirrorUpper(splm_ccsm* AtA)
{
    for (int j = 0; j < AtA->nc; ++j)
        for (int q = AtA->columnPointers[j]; q < AtA->columnPointers[j + 1]; ++q) {
            const int r = AtA->rowIndices[q];
            if (r >= j)
                continue;
            const int mirror = splm_ccsm_find(AtA, j, r);
            if (mirror >= 0)
                AtA->values[q] = AtA->values[mirror];
        }
}

} // namespace

int splm_calc_AtA_ccsA(const splm_ccsm* A, splm_ccsm* AtA, int lower)
{
    if (AtA->nnz < 1) {
        std::fprintf(stderr, "product matrix must have been preallocated in splm_calc_AtA_ccsA()!\n");
        return -1;
    }
    const int* cp = A->columnPointers;
    for (int i = 0; i < AtA->nc; ++i) {
        const int begin = AtA->columnPointers[i], end = AtA->columnPointers[i + 1];
        for (int q = begin; q < end; ++q) {
            const int k = AtA->rowIndices[q];
            if (lower != 1 && k < i)
                continue;
            AtA->values[q] = sparseDot(A->rowIndices + cp[i], A->values + cp[i], cp[i + 1] - cp[i],
                                       A->rowIndices + cp[k], A->values + cp[k], cp[k + 1] - cp[k]);
        }
    }
    if (lower != 1)
        mirrorUpper(AtA);
    return 0;
}

void splm_gradient_ccsA(const splm_ccsm* A, const double* e, double* g)
{
    for (int i = A->nc - 1; i >= 0; --i) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int q = A->columnPointers[i];
        const int end = A->columnPointers[i + 1];
        const int* r = A->rowIndices;
        const double* v = A->values;
        for (; q + 8 <= end; q += 8) {
            s0 += v[q] * e[r[q]] + v[q + 4] * e[r[q + 4]];
            s1 += v[q + 1] * e[r[q + 1]] + v[q + 5] * e[r[q + 5]];
            s2 += v[q + 2] * e[r[q + 2]] + v[q + 6] * e[r[q + 6]];
            s3 += v[q + 3] * e[r[q + 3]] + v[q + 7] * e[r[q + 7]];
        }
        for (; q < end; ++q)
            s0 += v[q] * e[r[q]];
        g[i] = (s0 + s1) + (s2 + s3);
    }
}

// The entries of A's non-constant columns grouped by column, rows ascending:
// for every column c - nconvars, the positions in A's arrays and the rows;
// and for every row whether it lists the same columns as the row before
// (the rows of one residual block do). The grouping describes the structure
// completely, so it is checked against a later Jacobian instead of keeping a
// copy of that Jacobian's structure.
struct splm_normal_eqs_work
{
    int rows = -1;
    int entries = -1;
    int nconvars = -1;
    int m = -1;
    std::vector<int> rowPointers;
    splm_pooled_array<int> start;
    splm_pooled_array<int> position;
    splm_pooled_array<int> row;
    splm_pooled_array<unsigned char> sameAsPrevious;
    splm_pooled_array<int> counts;
    // Runs of consecutive columns held by the same rows at consecutive
    // places (the six unknowns of one node): each run is summed in one pass
    // over its rows. groupFirst lists every run's first column, then m.
    std::vector<int> groupFirst;
    // One slot per column of a run and thread, -1 between runs.
    std::vector<int> slots;
};

namespace {

using EntriesByColumn = splm_normal_eqs_work;

bool sameColumnsAsPrevious(const int* rp, const int* cols, int i)
{
    return i > 0 && rp[i + 1] - rp[i] == rp[i] - rp[i - 1]
           && std::equal(cols + rp[i], cols + rp[i + 1], cols + rp[i - 1]);
}

void groupEntriesByColumn(const splm_crsm* A, int nconvars, int m, EntriesByColumn& by)
{
    const int* rp = A->rowPointers;
    const int* cols = A->columnIndices;
    const int rows = A->nr;
    const int teams = omp_get_max_threads();
    by.rows = -1; // unusable until complete
    // Each thread counts and then places the entries of one range of rows;
    // the ranges follow each other in every column, so the rows come out
    // ascending whatever the number of threads.
    int* counts = by.counts.ensure(size_t(teams) * size_t(m));
    int* start = by.start.ensure(size_t(m) + 1);
    unsigned char* same = by.sameAsPrevious.ensure(size_t(rows > 0 ? rows : 1));
    // Room for every entry, so that nothing is allocated on the threads.
    int* position = by.position.ensure(size_t(rp[rows]));
    int* row = by.row.ensure(size_t(rp[rows]));
    by.rowPointers.assign(rp, rp + rows + 1);
#pragma omp parallel num_threads(teams)
    {
        const int team = omp_get_num_threads();
        const int t = omp_get_thread_num();
        const int from = int(std::int64_t(rows) * t / team);
        const int to = int(std::int64_t(rows) * (t + 1) / team);
        int* count = counts + size_t(t) * size_t(m);
        std::fill(count, count + m, 0);
        for (int i = from; i < to; ++i) {
            for (int k = rp[i]; k < rp[i + 1]; ++k)
                if (cols[k] >= nconvars)
                    ++count[cols[k] - nconvars];
            same[i] = sameColumnsAsPrevious(rp, cols, i);
        }
#pragma omp barrier
#pragma omp single
        {
            // Turn the counts into each range's first place in each column.
            int placed = 0;
            for (int c = 0; c < m; ++c) {
                start[c] = placed;
                for (int u = 0; u < team; ++u) {
                    int& n = counts[size_t(u) * size_t(m) + size_t(c)];
                    const int here = n;
                    n = placed;
                    placed += here;
                }
            }
            start[m] = placed;
        }
        for (int i = from; i < to; ++i)
            for (int k = rp[i]; k < rp[i + 1]; ++k)
                if (cols[k] >= nconvars) {
                    const int at = count[cols[k] - nconvars]++;
                    position[at] = k;
                    row[at] = i;
                }
    }
    by.rows = rows;
    by.entries = rp[rows];
    by.nconvars = nconvars;
    by.m = m;
}

// Whether the grouping in by still describes A: the same rows, the same
// runs of rows with equal columns, and every grouped place still holding its
// column. The grouped places are distinct, so when their number equals the
// number of non-constant entries they cover every such entry once.
bool groupingFits(const EntriesByColumn& by, const splm_crsm* A, int nconvars, int m)
{
    const int rows = A->nr;
    const int* rp = A->rowPointers;
    const int* cols = A->columnIndices;
    if (by.rows != rows || by.nconvars != nconvars || by.m != m || by.entries != rp[rows]
        || !std::equal(by.rowPointers.begin(), by.rowPointers.end(), rp))
        return false;
    const unsigned char* same = by.sameAsPrevious.data();
    const int* start = by.start.data();
    const int* position = by.position.data();
    int mismatches = 0;
    std::int64_t nonConstant = 0;
#pragma omp parallel for schedule(static) reduction(+ : mismatches, nonConstant)
    for (int i = 0; i < rows; ++i) {
        mismatches += (same[i] != 0) != sameColumnsAsPrevious(rp, cols, i);
        for (int k = rp[i]; k < rp[i + 1]; ++k)
            nonConstant += cols[k] >= nconvars;
    }
    if (mismatches != 0 || nonConstant != start[m])
        return false;
#pragma omp parallel for schedule(static) reduction(+ : mismatches)
    for (int c = 0; c < m; ++c)
        for (int t = start[c]; t < start[c + 1]; ++t)
            mismatches += cols[position[t]] != c + nconvars;
    return mismatches == 0;
}

// The widest run of a group of columns (at most maximumGroup) whose rows are
// the same and hold the columns at consecutive places.
const int maximumGroup = 8;

void groupColumns(EntriesByColumn& by)
{
    const int m = by.m;
    const int* start = by.start.data();
    const int* position = by.position.data();
    const int* row = by.row.data();
    by.groupFirst.clear();
    int c = 0;
    while (c < m) {
        by.groupFirst.push_back(c);
        const int count = start[c + 1] - start[c];
        int width = 1;
        while (width < maximumGroup && c + width < m && start[c + width + 1] - start[c + width] == count) {
            const int* rows0 = row + start[c];
            const int* rowsW = row + start[c + width];
            const int* places0 = position + start[c];
            const int* placesW = position + start[c + width];
            bool same = true;
            for (int t = 0; t < count && same; ++t)
                same = rowsW[t] == rows0[t] && placesW[t] == places0[t] + width;
            if (!same)
                break;
            ++width;
        }
        c += width;
    }
    by.groupFirst.push_back(m);
}

} // namespace

void splm_normal_eqs_work_free(splm_normal_eqs_work** work)
{
    if (!work)
        return;
    delete *work;
    *work = nullptr;
}

int splm_normal_eqs_crsA(const splm_crsm* A, int nconvars, splm_ccsm* AtA, int lower, const double* e, double* g,
                         const Velm::CancelToken& cancel)
{
    splm_normal_eqs_work* work = nullptr;
    const int result = splm_normal_eqs_crsA_kept(A, nconvars, AtA, lower, e, g, &work, cancel);
    splm_normal_eqs_work_free(&work);
    return result;
}

int splm_normal_eqs_crsA_kept(const splm_crsm* A, int nconvars, splm_ccsm* AtA, int lower, const double* e, double* g,
                              splm_normal_eqs_work** work, const Velm::CancelToken& cancel)
{
    const int m = A->nc - nconvars;
    if (m <= 0) {
        std::memset(AtA->values, 0, sizeof(double) * size_t(AtA->nnz > 0 ? AtA->nnz : 0));
        return 0;
    }
    const int* cp = AtA->columnPointers;
    const int* ri = AtA->rowIndices;
    double* av = AtA->values;
    // Room beyond the structure (a pattern allocates it for both triangles)
    // holds no entry: it is left untouched, so that its pages are never
    // faulted in on large systems.
    const int teams = omp_get_max_threads();
    try {
        if (!*work)
            *work = new splm_normal_eqs_work;
        if (!groupingFits(**work, A, nconvars, m)) {
            groupEntriesByColumn(A, nconvars, m, **work);
            groupColumns(**work);
        }
        std::vector<int>& kept = (*work)->slots;
        const size_t slotCount = size_t(m) * size_t(maximumGroup) * size_t(teams);
        if (kept.size() < slotCount)
            kept.assign(slotCount, -1);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr,
                     "memory allocation request failed in splm_normal_eqs_crsA() [nr=%d, "
                     "nc=%d, nnz=%d]\n",
                     A->nr, A->nc, A->nnz);
        if (*work)
            (*work)->rows = -1;
        return -1;
    }
    const EntriesByColumn& by = **work;
    std::vector<int>& slots = (*work)->slots;
    const int* byStart = by.start.data();
    const int* byPosition = by.position.data();
    const int* byRow = by.row.data();
    const int* rp = A->rowPointers;
    const int* cols = A->columnIndices;
    const double* vals = A->values;
    const unsigned char* same = by.sameAsPrevious.data();
    int skipped = 0;
    int cut = 0;
    const int* groupFirst = by.groupFirst.data();
    const int groups = int(by.groupFirst.size()) - 1;
    // Column c of A^T A and g[c] take their terms from the rows holding c,
    // from the last row to the first: each column is one thread's, and the
    // sums come out the same for any number of threads. Consecutive rows
    // with the same columns (one residual block) are summed together before
    // their sum is added to the matrix, which keeps the scattered additions
    // to one per block and coupled pair. The columns of one run share their
    // rows, which are read once for all of them.
#pragma omp parallel reduction(+ : skipped) reduction(|| : cut)
    {
        int* slot = slots.data() + size_t(m) * size_t(maximumGroup) * size_t(omp_get_thread_num());
#pragma omp for schedule(dynamic, 16)
        for (int group = 0; group < groups; ++group) {
            // A run of columns takes microseconds: reading the request before
            // each one ends the whole loop within that on every thread.
            if (cut || cancel.isCancelled()) {
                cut = 1;
                continue;
            }
            const int c0 = groupFirst[group];
            const int width = groupFirst[group + 1] - c0;
            for (int i = 0; i < width; ++i) {
                int* own = slot + size_t(i) * size_t(m);
                for (int q = cp[c0 + i]; q < cp[c0 + i + 1]; ++q) {
                    av[q] = 0.0;
                    if (unsigned(ri[q]) < unsigned(m))
                        own[ri[q]] = q;
                }
            }
            double gc[maximumGroup] = {};
            const int first = byStart[c0];
            for (int t = byStart[c0 + 1] - 1; t >= first;) {
                // Rows last, last - 1, ..., last - count + 1 share their columns.
                const int last = byRow[t];
                int count = 1;
                while (t - count >= first && same[last - count + 1] && byRow[t - count] == last - count)
                    ++count;
                const int k = byPosition[t];
                const int length = rp[last + 1] - k;
                const int stride = rp[last + 1] - rp[last];
                for (int b = 0; b < length; ++b) {
                    const int column = cols[k + b] - nconvars;
                    const int upTo = b < width - 1 ? b : width - 1;
                    for (int i = 0; i <= upTo; ++i) {
                        double sum = 0.0;
                        for (int r = 0; r < count; ++r) {
                            const int at = k - r * stride;
                            sum += vals[at + b] * vals[at + i];
                        }
                        const int target = slot[size_t(i) * size_t(m) + size_t(column)];
                        if (target >= 0)
                            av[target] += sum;
                        else
                            skipped += count;
                    }
                }
                for (int i = 0; i < width; ++i)
                    for (int r = 0; r < count; ++r)
                        gc[i] += vals[k + i - r * stride] * e[last - r];
                t -= count;
            }
            for (int i = 0; i < width; ++i) {
                g[c0 + i] = gc[i];
                int* own = slot + size_t(i) * size_t(m);
                for (int q = cp[c0 + i]; q < cp[c0 + i + 1]; ++q)
                    if (unsigned(ri[q]) < unsigned(m))
                        own[ri[q]] = -1;
            }
        }
    }
    if (cut)
        return SPLM_NORMAL_EQS_CANCELLED;
    if (lower > 1)
        mirrorUpper(AtA);
    return skipped;
}
