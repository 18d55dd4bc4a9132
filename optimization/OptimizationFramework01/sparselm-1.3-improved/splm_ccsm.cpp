// Storage, access and conversions of the sparse matrix records.
#include "splm.h"

#include "optimization/LargeBlockPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Allocates, searches, sorts and converts the column, row and triplet records. The public
// functions on compressed records are thin wrappers: each turns its record into a Compressed view,
// whose fields are references, so one helper serves both forms and writes straight into the
// caller's record. Triplets are collected one by one and then counted, placed and sorted into a
// compressed record; a compressed record turns into its twin by the same counting scheme. Binary
// searches rely on ascending inner indices, which both conversions produce and the sort functions
// restore. Compressed arrays come from the large block pool, triplet arrays from malloc, so each
// kind has its own free function.
void* splm_malloc_or_report(const char* file, int line, size_t size)
{
    // A request for 0 bytes becomes 1, because malloc(0) may return null and the caller would take
    // that for exhausted memory.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        std::fprintf(stderr, "memory allocation request for %zu bytes failed in file %s, line %d\n", size, file, line);
    return block;
}

void* splm_realloc_or_report(const char* file, int line, void* block, size_t size)
{
    // When realloc fails, the old block stays valid and still belongs to the caller, so the result
    // must not overwrite the only pointer to it before it is checked for null.
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown)
        std::fprintf(stderr, "memory re-allocation request for %zu bytes failed in file %s, line %d\n", size, file,
                     line);
    return grown;
}

namespace {

// Both compressed forms share one layout: counts, values, the inner index of
// every entry and outerCount + 1 pointers. These helpers work on the fields.
struct Compressed
{
    // The fields are references: a Compressed passed by value still changes the record it was made
    // from, and it must not outlive that record.
    int& nr;
    int& nc;
    int& nnz;
    double*& values;
    int*& indices;
    int*& pointers;
    bool byColumns;
    // Reads the counts through the references, so the result follows nr and nc as soon as a helper
    // assigns them; the order of such assignments matters in the helpers below.
    int outer() const { return byColumns ? nc : nr; }
};

Compressed view(splm_ccsm* m)
{
    return {m->nr, m->nc, m->nnz, m->values, m->rowIndices, m->columnPointers, true};
}
Compressed view(splm_crsm* m)
{
    return {m->nr, m->nc, m->nnz, m->values, m->columnIndices, m->rowPointers, false};
}

// The arrays of a compressed matrix come from the solver's pool of large
// blocks: the Jacobian and normal matrix of every solve are about the size of
// the previous solve's, whose freed arrays serve them without page faults.
// Arrays that callers allocated with malloc and handed over are freed as such.
void release(Compressed m)
{
    SparseLMBackend::releaseLargeBlock(m.values);
    SparseLMBackend::releaseLargeBlock(m.indices);
    SparseLMBackend::releaseLargeBlock(m.pointers);
    m.values = nullptr;
    m.indices = nullptr;
    m.pointers = nullptr;
    // The count of -1 marks a released record: outer() is then negative, so find and maxLength
    // answer -1 without touching the null arrays.
    m.nr = m.nc = m.nnz = -1;
}

// Never returns 0, so an empty matrix still gets real arrays and a null pointer can only mean
// failure. Negative counts also give 1; the allocating functions reject them afterwards.
size_t room(int n)
{
    return n > 0 ? size_t(n) : 1;
}

// Overwrites the array pointers without releasing what they held, so a record that still owns
// arrays must be released first. The pointers array is not filled in here; the caller writes it
// before any search or conversion.
int allocate(Compressed m, const char* name, int nr, int nc, int nnz, bool withValues)
{
    // The counts are set before the arrays because m.outer() below reads them: a matrix of 3
    // columns by columns gets 4 pointers.
    m.nr = nr;
    m.nc = nc;
    m.nnz = nnz;
    using SparseLMBackend::allocateLargeBlock;
    m.values = withValues ? static_cast<double*>(allocateLargeBlock(room(nnz) * sizeof(double))) : nullptr;
    m.indices = static_cast<int*>(allocateLargeBlock(room(nnz) * sizeof(int)));
    m.pointers = static_cast<int*>(allocateLargeBlock(room(m.outer() + 1) * sizeof(int)));
    // Checked once after all requests: release then returns whichever arrays were obtained, also
    // when only a count was negative.
    if (nr < 0 || nc < 0 || nnz < 0 || (withValues && !m.values) || !m.indices || !m.pointers) {
        std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, nnz=%d]\n", name, nr, nc, nnz);
        release(m);
        return -1;
    }
    return 0;
}

// Sizes the values to the record's current nnz, so it belongs after any change of structure. On
// failure the record keeps its pointer and counts and is not released, unlike in allocate.
int allocateValues(Compressed m, const char* name)
{
    double* values = static_cast<double*>(SparseLMBackend::resizeLargeBlock(m.values, room(m.nnz) * sizeof(double)));
    if (!values) {
        std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, nnz=%d]\n", name, m.nr, m.nc,
                     m.nnz);
        return -1;
    }
    m.values = values;
    return 0;
}

// nr and nc are (outer, inner) sizes in the order of the record.
int reallocateStructure(Compressed m, const char* name, const char* pointerName, int nr, int nc, int nnz)
{
    // Only indices and pointers are resized. The values keep their old size, so a record that has
    // them needs allocateValues after its nnz grows.
    int* indices = static_cast<int*>(SparseLMBackend::resizeLargeBlock(m.indices, room(nnz) * sizeof(int)));
    if (!indices) {
        std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, nnz=%d]\n", name, nr, nc, nnz);
        return -1;
    }
    m.indices = indices;
    m.nnz = nnz;
    const int newOuter = m.byColumns ? nc : nr;
    // The comparison needs the old outer count, so nr and nc are assigned only at the end. If the
    // pointers cannot be resized, the record keeps its old nr and nc, which still match its old
    // pointers, though indices and nnz are already the new ones.
    if (newOuter != m.outer()) {
        int* pointers =
            static_cast<int*>(SparseLMBackend::resizeLargeBlock(m.pointers, room(newOuter + 1) * sizeof(int)));
        if (!pointers) {
            std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, nnz=%d]\n", pointerName, nr,
                         nc, nnz);
            return -1;
        }
        m.pointers = pointers;
    }
    m.nr = nr;
    m.nc = nc;
    return 0;
}

// First position in [begin, end) of a holding v, or -1.
int searchSorted(const int* a, int begin, int end, int v)
{
    // Lower-bound search: with a = {1, 4, 4, 9} and v = 4, hi drops to 2 and then 1, lo rises to
    // 1, and the first of the two equal entries is returned. For an empty range the test lo < end
    // prevents a read past it.
    int lo = begin, hi = end;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (a[mid] < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < end && a[lo] == v) ? lo : -1;
}

int find(Compressed m, int outer, int inner)
{
    // Only the outer index needs a range check, since it subscripts the pointers; an inner index
    // outside the matrix is simply not found.
    if (outer < 0 || outer >= m.outer())
        return -1;
    return searchSorted(m.indices, m.pointers[outer], m.pointers[outer + 1], inner);
}

int outerOf(Compressed m, int k)
{
    int lo = 0, hi = m.outer();
    // Last pointer position <= k (a pointer equal to k wins).
    while (lo < hi) {
        // Rounds up because lo = mid keeps mid in the range: rounding down would loop forever once
        // hi = lo + 1. With pointers {0, 2, 5} and k = 3, mid = 1 sets lo = 1, mid = 2 sets hi =
        // 1, and the result is 1.
        const int mid = lo + (hi - lo + 1) / 2;
        if (m.pointers[mid] <= k)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Several equal pointers (empty columns) : the first of them equal to k.
    if (m.pointers[lo] == k)
        while (lo > 0 && m.pointers[lo - 1] == k)
            --lo;
    return lo;
}

// The entries of one inner index are scattered over the outer lists, so each list gets its own
// binary search. Both output arrays need room for up to outer() items, which come out in ascending
// outer order.
int crossEntries(Compressed m, int inner, int* entries, int* outers)
{
    int count = 0;
    for (int j = 0; j < m.outer(); ++j) {
        const int at = searchSorted(m.indices, m.pointers[j], m.pointers[j + 1], inner);
        if (at >= 0) {
            entries[count] = at;
            outers[count] = j;
            ++count;
        }
    }
    return count;
}

// Copies a contiguous range, so it needs no sorted entries. The outer index is not checked, and
// the output arrays must hold the whole list; maxLength gives a sufficient size.
int ownEntries(Compressed m, int outer, int* entries, int* inners)
{
    int count = 0;
    for (int k = m.pointers[outer]; k < m.pointers[outer + 1]; ++k) {
        entries[count] = k;
        inners[count] = m.indices[k];
        ++count;
    }
    return count;
}

int maxLength(Compressed m)
{
    // -1 stands for no rows or columns at all, whereas 0 means that they exist but are all empty.
    if (m.outer() <= 0)
        return -1;
    int longest = 0;
    for (int j = 0; j < m.outer(); ++j)
        if (m.pointers[j + 1] - m.pointers[j] > longest)
            longest = m.pointers[j + 1] - m.pointers[j];
    return longest;
}

// Counting-sort transposition of a compressed record into its twin form.
int transpose(Compressed a, Compressed b, const char* allocName, const char* name)
{
    // The last pointer is the number of entries really stored; it may be below nnz, which sizes a
    // newly allocated target.
    const int used = a.pointers[a.outer()];
    // A target without arrays gets them rather than being written through
    // null pointers.
    if ((a.values && !b.values) || !b.pointers) {
        if (b.pointers)
            release(b);
        if (allocate(b, allocName, a.nr, a.nc, a.nnz, a.values != nullptr) != 0)
            return -1;
    }
    // A reused target takes a's dimensions, but its arrays are not checked for size: they must
    // already hold all of a's entries and one pointer more than its new outer count.
    b.nr = a.nr;
    b.nc = a.nc;
    const int bOuter = b.outer();
    int* fill = static_cast<int*>(std::calloc(room(bOuter), sizeof(int)));
    if (!fill) {
        std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, nnz=%d]\n", name, a.nr, a.nc,
                     a.nnz);
        return -1;
    }
    // Counts the entries of each list of b. The inner indices of a subscript fill directly, so
    // they must lie within a's dimensions.
    for (int k = 0; k < used; ++k)
        ++fill[a.indices[k]];
    b.pointers[0] = 0;
    for (int i = 0; i < bOuter; ++i)
        b.pointers[i + 1] = b.pointers[i] + fill[i];
    // From here fill holds the next free position of each list. Column pointers {0, 2, 3} with
    // rows {0, 1, 1} give counts {1, 2}, row pointers {0, 1, 3} and starts {0, 1}.
    std::memcpy(fill, b.pointers, sizeof(int) * size_t(bOuter));
    // Walking a's lists in ascending order writes ascending indices into each list of b, so no
    // sort follows, even when a itself is unsorted.
    for (int j = 0; j < a.outer(); ++j)
        for (int k = a.pointers[j]; k < a.pointers[j + 1]; ++k) {
            const int at = fill[a.indices[k]]++;
            b.indices[at] = j;
            if (a.values && b.values)
                b.values[at] = a.values[k];
        }
    std::free(fill);
    return 0;
}

// Sorts the entries [begin, end) of one row or column by inner index,
// carrying the values along (insertion sort: the lists are short).
void sortSegment(int* inner, double* values, int begin, int end)
{
    for (int k = begin + 1; k < end; ++k) {
        const int key = inner[k];
        const double value = values ? values[k] : 0.0;
        int at = k;
        // The strict comparison leaves entries with equal indices in their original order; a list
        // that is already sorted costs one pass.
        while (at > begin && inner[at - 1] > key) {
            inner[at] = inner[at - 1];
            if (values)
                values[at] = values[at - 1];
            --at;
        }
        inner[at] = key;
        if (values)
            values[at] = value;
    }
}

int fromTriplets(const splm_stm* t, Compressed a, const char* name)
{
    // A target that has values is reused with its own nr and nc, not those of t, so its dimensions
    // and room must already fit the triplets.
    if (!a.values) {
        if (a.pointers)
            release(a); // a structure without values is replaced, not leaked
        if (allocate(a, a.byColumns ? "splm_ccsm_alloc" : "splm_crsm_alloc", t->nr, t->nc, t->nnz, true) != 0)
            return -1;
    }
    const int* outerIdx = a.byColumns ? t->columnIndices : t->rowIndices;
    const int* innerIdx = a.byColumns ? t->rowIndices : t->columnIndices;
    const int outer = a.outer();
    int* fill = static_cast<int*>(std::calloc(room(outer), sizeof(int)));
    if (!fill) {
        std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, nnz=%d]\n", name, t->nr, t->nc,
                     t->nnz);
        return -1;
    }
    for (int k = 0; k < t->nnz; ++k)
        ++fill[outerIdx[k]];
    a.pointers[0] = 0;
    for (int j = 0; j < outer; ++j)
        a.pointers[j + 1] = a.pointers[j] + fill[j];
    // Triplets fill each list in the order they were added. By columns, (2,0), (0,1), (0,0) go to
    // positions 0, 2 and 1, giving rows {2, 0, 0}, which the sort below turns into {0, 2, 0}.
    std::memcpy(fill, a.pointers, sizeof(int) * size_t(outer));
    for (int k = 0; k < t->nnz; ++k) {
        const int at = fill[outerIdx[k]]++;
        a.indices[at] = innerIdx[k];
        if (t->values)
            a.values[at] = t->values[k];
    }
    std::free(fill);
    // Sorting makes the result usable by find. Repeated positions stay as separate neighbouring
    // entries; they are not summed. Without triplet values the target's values are neither written
    // nor moved.
    for (int j = 0; j < outer; ++j)
        sortSegment(a.indices, t->values ? a.values : nullptr, a.pointers[j], a.pointers[j + 1]);
    return 0;
}

int sortInner(Compressed m)
{
    for (int j = 0; j < m.outer(); ++j)
        sortSegment(m.indices, m.values, m.pointers[j], m.pointers[j + 1]);
    return 0;
}

int addTriplet(splm_stm* sm, int row, int col, const double* value)
{
    // Also turns away a released record, where nnz and maxnnz are both -1. A position that is
    // already stored is not detected and gets a second entry.
    if (sm->nnz >= sm->maxnnz || row < 0 || col < 0 || row >= sm->nr || col >= sm->nc)
        return 0;
    sm->rowIndices[sm->nnz] = row;
    sm->columnIndices[sm->nnz] = col;
    if (value && sm->values)
        sm->values[sm->nnz] = *value;
    ++sm->nnz;
    return 1;
}

int allocateTriplets(splm_stm* sm, int nr, int nc, int maxnnz, bool withValues, const char* name)
{
    sm->nr = nr;
    sm->nc = nc;
    sm->nnz = 0;
    sm->maxnnz = maxnnz;
    sm->rowIndices = static_cast<int*>(std::malloc(room(maxnnz) * sizeof(int)));
    sm->columnIndices = static_cast<int*>(std::malloc(room(maxnnz) * sizeof(int)));
    sm->values = withValues ? static_cast<double*>(std::malloc(room(maxnnz) * sizeof(double))) : nullptr;
    // A negative maxnnz passes room as 1 and is caught here. splm_stm_free copes with a partial
    // allocation, since free ignores null.
    if (maxnnz < 0 || !sm->rowIndices || !sm->columnIndices || (withValues && !sm->values)) {
        std::fprintf(stderr, "memory allocation request failed in %s() [nr=%d, nc=%d, maxnnz=%d]\n", name, nr, nc,
                     maxnnz);
        splm_stm_free(sm);
        return -1;
    }
    return 0;
}

} // namespace

int splm_ccsm_alloc(splm_ccsm* sm, int nr, int nc, int nnz)
{
    return allocate(view(sm), "splm_ccsm_alloc", nr, nc, nnz, true);
}
int splm_ccsm_alloc_novalues(splm_ccsm* sm, int nr, int nc, int nnz)
{
    return allocate(view(sm), "splm_ccsm_alloc_novalues", nr, nc, nnz, false);
}
int splm_ccsm_alloc_values(splm_ccsm* sm)
{
    return allocateValues(view(sm), "splm_ccsm_alloc_values");
}
int splm_ccsm_realloc_novalues(splm_ccsm* sm, int nr, int nc, int nnz)
{
    return reallocateStructure(view(sm), "splm_ccsm_realloc_novalues", "splm_ccsm_realloc", nr, nc, nnz);
}
void splm_ccsm_free(splm_ccsm* sm)
{
    release(view(sm));
}

int splm_crsm_alloc(splm_crsm* sm, int nr, int nc, int nnz)
{
    return allocate(view(sm), "splm_crsm_alloc", nr, nc, nnz, true);
}
int splm_crsm_alloc_novalues(splm_crsm* sm, int nr, int nc, int nnz)
{
    return allocate(view(sm), "splm_crsm_alloc_novalues", nr, nc, nnz, false);
}
int splm_crsm_alloc_values(splm_crsm* sm)
{
    return allocateValues(view(sm), "splm_crsm_alloc_values");
}
int splm_crsm_realloc_novalues(splm_crsm* sm, int nr, int nc, int nnz)
{
    return reallocateStructure(view(sm), "splm_crsm_realloc_novalues", "splm_crsm_realloc", nr, nc, nnz);
}
void splm_crsm_free(splm_crsm* sm)
{
    release(view(sm));
}

int splm_stm_alloc(splm_stm* sm, int nr, int nc, int maxnnz)
{
    return allocateTriplets(sm, nr, nc, maxnnz, false, "splm_stm_alloc");
}
int splm_stm_allocval(splm_stm* sm, int nr, int nc, int maxnnz)
{
    return allocateTriplets(sm, nr, nc, maxnnz, true, "splm_stm_allocval");
}
void splm_stm_free(splm_stm* sm)
{
    std::free(sm->rowIndices);
    std::free(sm->columnIndices);
    std::free(sm->values);
    sm->rowIndices = sm->columnIndices = nullptr;
    sm->values = nullptr;
    sm->nr = sm->nc = sm->nnz = sm->maxnnz = -1;
}

int splm_ccsm_find(const splm_ccsm* sm, int row, int col)
{
    // The column is the outer index here, so the arguments swap places; the row form passes them
    // straight through. The const_cast is harmless because find only reads.
    return find(view(const_cast<splm_ccsm*>(sm)), col, row);
}
int splm_ccsm_col_of(const splm_ccsm* sm, int k)
{
    return outerOf(view(const_cast<splm_ccsm*>(sm)), k);
}
int splm_ccsm_row_entries(const splm_ccsm* sm, int row, int* entries, int* columns)
{
    return crossEntries(view(const_cast<splm_ccsm*>(sm)), row, entries, columns);
}
int splm_ccsm_col_entries(const splm_ccsm* sm, int col, int* entries, int* rows)
{
    return ownEntries(view(const_cast<splm_ccsm*>(sm)), col, entries, rows);
}
int splm_ccsm_max_col_len(const splm_ccsm* sm)
{
    return maxLength(view(const_cast<splm_ccsm*>(sm)));
}

int splm_crsm_find(const splm_crsm* sm, int row, int col)
{
    return find(view(const_cast<splm_crsm*>(sm)), row, col);
}
int splm_crsm_row_of(const splm_crsm* sm, int k)
{
    return outerOf(view(const_cast<splm_crsm*>(sm)), k);
}
int splm_crsm_col_entries(const splm_crsm* sm, int col, int* entries, int* rows)
{
    return crossEntries(view(const_cast<splm_crsm*>(sm)), col, entries, rows);
}
int splm_crsm_row_entries(const splm_crsm* sm, int row, int* entries, int* columns)
{
    return ownEntries(view(const_cast<splm_crsm*>(sm)), row, entries, columns);
}
int splm_crsm_max_row_len(const splm_crsm* sm)
{
    return maxLength(view(const_cast<splm_crsm*>(sm)));
}

int splm_ccsm_hide_leading_cols(splm_ccsm* sm, int n)
{
    if (n == 0)
        return 0;
    // With columnPointers {0, 2, 3, 6} and n = 1, the offset is 2 and the view has pointers {0, 1,
    // 4}, nc = 2 and nnz = 4. n must lie between 0 and nc.
    const int offset = sm->columnPointers[n];
    for (int j = n; j <= sm->nc; ++j)
        sm->columnPointers[j] -= offset;
    // From here the record's pointers no longer mark the starts of their blocks, so it must not be
    // freed or resized until the columns are restored.
    sm->columnPointers += n;
    sm->rowIndices += offset;
    // Null values stay null, as shifting them would make a structure-only record look as if it had
    // values.
    if (sm->values)
        sm->values += offset;
    sm->nc -= n;
    sm->nnz -= offset;
    return offset;
}

void splm_ccsm_restore_leading_cols(splm_ccsm* sm, int n, int offset)
{
    if (n == 0)
        return;
    // Needs the same n and the offset that hiding returned. The pointers and nc go back first,
    // because the loop below counts columns of the full matrix.
    sm->columnPointers -= n;
    sm->rowIndices -= offset;
    if (sm->values)
        sm->values -= offset;
    sm->nc += n;
    sm->nnz += offset;
    for (int j = n; j <= sm->nc; ++j)
        sm->columnPointers[j] += offset;
}

int splm_ccsm2crsm(const splm_ccsm* A, splm_crsm* B)
{
    return transpose(view(const_cast<splm_ccsm*>(A)), view(B), "splm_crsm_alloc", "splm_ccsm2crsm");
}
int splm_crsm2ccsm(const splm_crsm* A, splm_ccsm* B)
{
    return transpose(view(const_cast<splm_crsm*>(A)), view(B), "splm_ccsm_alloc", "splm_crsm2ccsm");
}
int splm_stm2ccsm(const splm_stm* T, splm_ccsm* A)
{
    return fromTriplets(T, view(A), "splm_stm2ccsm");
}
int splm_stm2crsm(const splm_stm* T, splm_crsm* A)
{
    return fromTriplets(T, view(A), "splm_stm2crsm");
}

int splm_arrays2ccsm(int* rowIndices, int* columnIndices, double* values, int nr, int nc, int nnz, splm_ccsm* A)
{
    // The triplet record only borrows the caller's arrays, is full from the start (nnz equals
    // maxnnz) and is never freed here, so the caller keeps ownership.
    const splm_stm t{nr, nc, nnz, nnz, rowIndices, columnIndices, values};
    return splm_stm2ccsm(&t, A);
}
int splm_arrays2crsm(int* rowIndices, int* columnIndices, double* values, int nr, int nc, int nnz, splm_crsm* A)
{
    const splm_stm t{nr, nc, nnz, nnz, rowIndices, columnIndices, values};
    return splm_stm2crsm(&t, A);
}

int splm_stm_add(splm_stm* sm, int row, int col)
{
    return addTriplet(sm, row, col, nullptr);
}
int splm_stm_addval(splm_stm* sm, int row, int col, double value)
{
    return addTriplet(sm, row, col, &value);
}

int splm_ccsm_col_sort(splm_ccsm* sm)
{
    return sortInner(view(sm));
}
int splm_crsm_row_sort(splm_crsm* sm)
{
    return sortInner(view(sm));
}
