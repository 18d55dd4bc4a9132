/*
 * Draws the nonzero pattern of a sparse matrix as an EPS page, and scores a caller's Jacobian row
 * by row against a finite difference of the residual function. Row- and column-compressed matrices
 * are wrapped in one small view, so a single writer serves both forms. The checkers let the
 * callback fill the Jacobian at p, turn a row-compressed one into columns, and pass it to one
 * shared core. Nothing is kept between calls.
 */
#include "splm_diagnostics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char* const kVersion = "1.3 (December 2011)";

// One stored entry as (row, column) in the stored order of its form.
struct PatternView
{
    // True when the major index, the one pointers is indexed by, is the row. The view only borrows
    // the matrix arrays.
    bool rows;
    int nr, nc;
    const int* pointers; // rowPointers or columnPointers
    const int* indices;  // columnIndices or rowIndices
};

// The row goes out first in both forms because the page is rotated by -90 degrees: the first
// coordinate then runs down the page and the second to the right. Row 3, column 7 gives "3 7 R"
// either way.
void writeEntry(std::FILE* out, const PatternView& m, int major, int minor)
{
    if (m.rows)
        std::fprintf(out, "%d %d R\n", major, minor);
    else
        std::fprintf(out, "%d %d R\n", minor, major);
}

// Each block takes four ints (first row, first column, end row, end column, ends exclusive) and
// three colour components. Block 2,0,5,3 covers rows 2 to 4 and columns 0 to 2. Entries outside
// the blocks are not drawn, and where blocks overlap the later colour lies on top.
void writeEntries(std::FILE* out, const PatternView& m, const int* blocks, const double* colours, int nblocks)
{
    const int majorCount = m.rows ? m.nr : m.nc;
    if (nblocks <= 0 || !blocks) {
        for (int a = 0; a < majorCount; ++a)
            for (int k = m.pointers[a]; k < m.pointers[a + 1]; ++k)
                writeEntry(out, m, a, m.indices[k]);
        return;
    }
    for (int b = 0; b < nblocks; ++b) {
        const int* block = blocks + 4 * b;
        const int firstRow = block[0], firstColumn = block[1], endRow = block[2], endColumn = block[3];
        const double* c = colours + 3 * b;
        std::fprintf(out, "%g %g %g setrgbcolor\n", c[0], c[1], c[2]);
        const int majorFirst = m.rows ? firstRow : firstColumn;
        const int majorEnd = m.rows ? endRow : endColumn;
        const int minorFirst = m.rows ? firstColumn : firstRow;
        const int minorEnd = m.rows ? endColumn : endRow;
        // The major range is clamped because it indexes pointers; the minor range is only compared
        // with stored indices, which need not be sorted.
        for (int a = majorFirst < 0 ? 0 : majorFirst; a < majorEnd && a < majorCount; ++a) {
            for (int k = m.pointers[a]; k < m.pointers[a + 1]; ++k) {
                const int i = m.indices[k];
                if (i >= minorFirst && i < minorEnd)
                    writeEntry(out, m, a, i);
            }
        }
    }
}

int writeEps(const PatternView& m, const int* blocks, const double* colours, int nblocks, const char* fileName)
{
    // Written under a temporary name and renamed at the end, so a failed write leaves no partial
    // file under the requested name.
    const std::string temporary = std::string(fileName) + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "splm_crcsm2eps(): failed to open file %s for writing\n", fileName);
        return -1;
    }
    // The smaller ratio keeps the matrix's proportions within 832 by 585 points. For 1000 x 500
    // the ratios are 0.832 and 1.17, so s is 0.832, W 416 and H 832.
    const double sr = 832.0 / m.nr, sc = 585.0 / m.nc;
    const double s = sr < sc ? sr : sc;
    const int W = int(m.nc * s), H = int(m.nr * s);
    const std::time_t now = std::time(nullptr);
    std::fprintf(out, "%%!PS-Adobe-2.0 EPSF-2.0\n%%%%Title: %s\n%%%%Creator: splm ver. %s\n", fileName, kVersion);
    std::fprintf(out, "%%%%Nonzero pattern for a %d x %d %s matrix\n", m.nr, m.nc, m.rows ? "CRS" : "CCS");
    // No newline in the format, since ctime() ends its text with one.
    std::fprintf(out, "%%%%CreationDate: %s", std::ctime(&now));
    if (W < H)
        std::fprintf(out, "%%%%BoundingBox: 0 0 %d %d\n", W + 10, 842);
    else
        std::fprintf(out, "%%%%BoundingBox: 0 %d %d %d\n", 832 - H, 595, 842);
    std::fprintf(out, "%%%%Magnification: 1.0\n%%%%Page: 1 1\n%%%%EndComments\n\n");
    std::fprintf(out, "/origstate save def\ngsave\n0 setgray\n");
    std::fprintf(out, "%d %d %d %d rectstroke\n", 4, 836 - H, W + 1, H + 1);
    std::fprintf(out, "%d %d translate\n-90 rotate\n", 5, 837);
    std::fprintf(out, "%.4lf %.4lf scale\n", s, s);
    std::fprintf(out, "/w %g def\n/h %g def\n", 1.0, 1.0);
    std::fprintf(out, "/R { w h rectfill } bind def\n\n");
    writeEntries(out, m, blocks, colours, nblocks);
    std::fprintf(out, "grestore\norigstate restore\n\n%%%%Trailer");
    const bool written = std::ferror(out) == 0;
    // fclose() comes first so that the stream is closed even after a write error, and because
    // buffered data may fail only then.
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), fileName) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "splm_crcsm2eps(): failed to write file %s\n", fileName);
        return -1;
    }
    return 0;
}

} // namespace

int splm_crcsm2eps_crs(const splm_crsm* matrix, const int* blocks, const double* colours, int nblocks,
                       const char* fileName)
{
    const PatternView view{true, matrix->nr, matrix->nc, matrix->rowPointers, matrix->columnIndices};
    return writeEps(view, blocks, colours, nblocks, fileName);
}

int splm_crcsm2eps_ccs(const splm_ccsm* matrix, const int* blocks, const double* colours, int nblocks,
                       const char* fileName)
{
    const PatternView view{false, matrix->nr, matrix->nc, matrix->columnPointers, matrix->rowIndices};
    return writeEps(view, blocks, colours, nblocks, fileName);
}

// The flag must match the real type behind matrix; the cast cannot check it.
int splm_crcsm2eps(int isCompressedRows, const void* matrix, const int* blocks, const double* colours, int nblocks,
                   const char* fileName)
{
    if (isCompressedRows)
        return splm_crcsm2eps_crs(static_cast<const splm_crsm*>(matrix), blocks, colours, nblocks, fileName);
    return splm_crcsm2eps_ccs(static_cast<const splm_ccsm*>(matrix), blocks, colours, nblocks, fileName);
}

// All variables are moved at once, so two calls of f suffice whatever nvars is. The Jacobian must
// already hold its values at p. A score of 1 means agreement, 0 disagreement.
int sparselm_chkjac_core(splm_residual_func f, const splm_ccsm* jacobian, const double* p, int nvars, int nobs,
                         void* adata, double* err)
{
    const double eps = 1.4901161193847656e-08;
    const double epsmch = 2.220446049250313e-16;
    const double epsf = 100.0 * epsmch;
    const double epslog = -7.826779887263511;

    // The extra element keeps the request above zero bytes, so a null result means failure.
    double* work = static_cast<double*>(std::malloc(sizeof(double) * (size_t(nvars) + 2 * size_t(nobs) + 1)));
    if (!work) {
        std::fprintf(stderr, "sparselm_chkjac_core(): memory allocation request failed\n");
        return -1;
    }
    double* pp = work;
    double* fvec = work + nvars;
    double* fvecp = fvec + nobs;

    std::memcpy(pp, p, sizeof(double) * size_t(nvars));
    f(pp, fvec, nvars, nobs, adata);
    for (int j = 0; j < nvars; ++j) {
        const double step = eps * std::fabs(p[j]);
        pp[j] = p[j] + (step == 0.0 ? eps : step);
    }
    f(pp, fvecp, nvars, nobs, adata);

    for (int i = 0; i < nobs; ++i)
        err[i] = 0.0;
    // err first serves as scratch for the predicted change divided by eps. Weighting by |p[j]|, or
    // 1 at zero, mirrors the steps above: for f = p*p at p = 3 both sides are about 18.
    for (int j = 0; j < nvars; ++j) {
        const double t = p[j] == 0.0 ? 1.0 : std::fabs(p[j]);
        for (int k = jacobian->columnPointers[j]; k < jacobian->columnPointers[j + 1]; ++k)
            err[jacobian->rowIndices[k]] += jacobian->values[k] * t;
    }
    for (int i = 0; i < nobs; ++i) {
        if (fvec[i] != 0.0 && fvecp[i] != 0.0 && std::fabs(fvecp[i] - fvec[i]) >= epsf * std::fabs(fvec[i])) {
            const double t =
                eps * std::fabs((fvecp[i] - fvec[i]) / eps - err[i]) / (std::fabs(fvec[i]) + std::fabs(fvecp[i]));
            err[i] = 1.0;
            // Since epslog is log10(eps) and epsmch is eps squared, the score falls smoothly from
            // 1 at epsmch to 0 at eps; t = 1e-12 gives about 0.53.
            if (t > epsmch && t < eps)
                err[i] = (std::log10(t) - epslog) / epslog;
            if (t >= eps)
                err[i] = 0.0;
        } else {
            err[i] = 0.0;
        }
    }
    std::free(work);
    return 0;
}

int sparselm_chkjac_ccs(splm_residual_func f, splm_jac_ccs_func jac, const double* p, int nvars, int nobs, int Jnnz,
                        void* adata, double* err)
{
    splm_ccsm jacobian;
    if (splm_ccsm_alloc(&jacobian, nobs, nvars, Jnnz) != 0)
        return -1;
    // The callback gets the caller's own array and must not change it, as the core differences
    // around the same p.
    jac(const_cast<double*>(p), &jacobian, nvars, nobs, adata);
    const int result = sparselm_chkjac_core(f, &jacobian, p, nvars, nobs, adata, err);
    splm_ccsm_free(&jacobian);
    return result;
}

int sparselm_chkjac_crs(splm_residual_func f, splm_jac_crs_func jac, const double* p, int nvars, int nobs, int Jnnz,
                        void* adata, double* err)
{
    splm_crsm rows;
    if (splm_crsm_alloc(&rows, nobs, nvars, Jnnz) != 0)
        return -1;
    jac(const_cast<double*>(p), &rows, nvars, nobs, adata);
    splm_ccsm columns;
    if (splm_ccsm_alloc(&columns, nobs, nvars, Jnnz) != 0) {
        splm_crsm_free(&rows);
        return -1;
    }
    // A failed conversion skips the check and leaves err unwritten; both matrices are freed either
    // way.
    int result = splm_crsm2ccsm(&rows, &columns);
    if (result == 0)
        result = sparselm_chkjac_core(f, &columns, p, nvars, nobs, adata, err);
    splm_ccsm_free(&columns);
    splm_crsm_free(&rows);
    return result;
}

// clock() counts in CLOCKS_PER_SEC units, which is not 1000 on every system.
double splm_seconds()
{
    // Only the difference between two calls is meaningful.
    return double(std::clock()) / double(CLOCKS_PER_SEC);
}
