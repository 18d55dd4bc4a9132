// Conjugate gradients on the damped normal equations, preconditioned by the
// inverses of their diagonal blocks: the step solve of large systems, where a
// factorisation would cost far more than the few products a step needs. The
// matrix is either given (its lower triangle) or stands for J^T J + mu I,
// applied as products with J and J^T without forming it.
#include "splm.h"

#include "services/threads/CancelToken.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Vector sums are made of partial sums over chunks of this many entries,
// added in chunk order: the same value whatever the number of threads.
const int sumChunk = 4096;

// Chunks of rows whose sums J^T (J x) adds up.
const int transposeChunks = 16;

// Loops shorter than this run on the calling thread: a team's start and
// barrier would cost more than the work (and much more on a busy machine).
const int parallelFrom = 16384;

// Passes over the vectors alone (sums, updates) of fewer entries than this
// run on the calling thread: tens of microseconds of work, where a team's
// start and barrier cost as much on an idle machine and milliseconds on a
// busy one, since every member must get a processor back before the pass can
// end. A solve's iterations then wake the team once or twice each.
const int parallelVectorFrom = 1 << 17;

// Products with a given matrix of this many entries or more run on the team:
// a small system's matrix can still be dense enough to pay for it.
const int parallelProductFrom = 1 << 18;

// Cholesky factorisation of a symmetric n x n block (lower triangle used),
// then its inverse written over the block in full. False when the block is
// not positive definite.
bool invertSpdBlock(double* a, int n)
{
    double l[64];
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k)
            d -= l[j * n + k] * l[j * n + k];
        if (!(d > 0.0) || !std::isfinite(d))
            return false;
        const double root = std::sqrt(d);
        l[j * n + j] = root;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k)
                s -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = s / root;
        }
    }
    // Columns of L^-1, then A^-1 = L^-T L^-1.
    double inv[64];
    for (int c = 0; c < n; ++c) {
        for (int i = 0; i < n; ++i) {
            double s = i == c ? 1.0 : 0.0;
            for (int k = c; k < i; ++k)
                s -= l[i * n + k] * inv[k * n + c];
            inv[i * n + c] = i < c ? 0.0 : s / l[i * n + i];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int k = i; k < n; ++k)
                s += inv[k * n + i] * inv[k * n + j];
            a[i * n + j] = s;
            a[j * n + i] = s;
        }
    return true;
}

} // namespace

struct splm_pcg_work
{
    int order = -1;
    int blockSize = 1;
    std::vector<double> inverseBlocks; // blockSize^2 per block, in full
    std::vector<double> residual, preconditioned, direction, product;
    // Two sums of one pass over the vectors.
    struct Sums
    {
        double first = 0.0, second = 0.0;
    };
    std::vector<Sums> partial;

    // ---- a given lower triangle
    // The matrix's structure the index below was made for.
    const int* columnPointers = nullptr;
    const int* rowIndices = nullptr;
    int nnz = -1;
    // The strictly lower entries by rows: row i's entries lie in columns
    // transposedColumns[k] at values[transposedPositions[k]], k from
    // transposedPointers[i] to transposedPointers[i + 1], columns ascending.
    std::vector<int> transposedPointers;
    std::vector<int> transposedColumns;
    std::vector<int> transposedPositions;

    // ---- J^T J from J in rows
    // The Jacobian's structure the index was made for.
    const int* jacobianRows = nullptr;
    const int* jacobianColumns = nullptr;
    int jacobianRowCount = -1;
    int jacobianNnz = -1;
    int constantColumns = -1;
    // Per block of unknowns, the runs of the rows that reach it, rows
    // ascending: for entry t from blockPointers[q] to blockPointers[q + 1], a
    // row holds the block's entries at positions blockFirst[t] to
    // blockFirst[t] + blockCount[t] - 1, in the block's columns from
    // blockOffset[t] on when consecutiveRuns (each run's columns follow each
    // other).
    std::vector<int> blockPointers, blockFirst;
    std::vector<unsigned char> blockCount, blockOffset;
    bool consecutiveRuns = false;
    std::vector<unsigned char> columnUsed; // per unknown: some row holds it
    std::vector<double> jacobianBlocks;    // diagonal blocks of J^T J, in full
    // (J^T J + mu I) x streams J's rows in a fixed number of chunks of about
    // equal entries, each summing its share of J^T (J x) into its own vector;
    // the vectors are then added in chunk order, whatever the number of
    // threads.
    std::vector<int> chunkRows;
    std::vector<double> chunkSums;

    bool describes(const splm_ccsm* A) const
    {
        return A->columnPointers == columnPointers && A->rowIndices == rowIndices && A->nc == order && A->nnz == nnz;
    }

    void index(const splm_ccsm* A)
    {
        const int m = A->nc;
        transposedPointers.assign(size_t(m) + 1, 0);
        for (int j = 0; j < m; ++j)
            for (int k = A->columnPointers[j]; k < A->columnPointers[j + 1]; ++k)
                if (A->rowIndices[k] > j)
                    ++transposedPointers[size_t(A->rowIndices[k]) + 1];
        for (int i = 0; i < m; ++i)
            transposedPointers[size_t(i) + 1] += transposedPointers[size_t(i)];
        const size_t strict = size_t(transposedPointers[size_t(m)]);
        transposedColumns.resize(strict > 0 ? strict : 1);
        transposedPositions.resize(strict > 0 ? strict : 1);
        std::vector<int> next(transposedPointers.begin(), transposedPointers.end() - 1);
        for (int j = 0; j < m; ++j)
            for (int k = A->columnPointers[j]; k < A->columnPointers[j + 1]; ++k) {
                const int i = A->rowIndices[k];
                if (i > j) {
                    const int at = next[size_t(i)]++;
                    transposedColumns[size_t(at)] = j;
                    transposedPositions[size_t(at)] = k;
                }
            }
        columnPointers = A->columnPointers;
        rowIndices = A->rowIndices;
        order = m;
        nnz = A->nnz;
    }

    // y = A x, A symmetric given by its lower triangle. Each y[i] is summed
    // in one fixed order, on whichever thread.
    void multiply(const splm_ccsm* A, const double* x, double* y) const
    {
        const int m = order;
        const int* cp = A->columnPointers;
        const int* ri = A->rowIndices;
        const double* v = A->values;
        const int* tp = transposedPointers.data();
        const int* tc = transposedColumns.data();
        const int* tq = transposedPositions.data();
#pragma omp parallel for schedule(static, 256) if (A->nnz >= parallelProductFrom)
        for (int i = 0; i < m; ++i) {
            double s = 0.0;
            for (int k = tp[i]; k < tp[i + 1]; ++k)
                s += v[tq[k]] * x[tc[k]];
            for (int k = cp[i]; k < cp[i + 1]; ++k)
                s += v[k] * x[ri[k]];
            y[i] = s;
        }
    }

    // A's diagonal blocks, lower triangles, into inverseBlocks.
    void gatherBlocks(const splm_ccsm* A)
    {
        const int m = order, b = blockSize, blocks = m / b;
        inverseBlocks.resize(size_t(m) * size_t(b));
#pragma omp parallel for schedule(static, 64) if (blocks >= parallelFrom / 8)
        for (int q = 0; q < blocks; ++q) {
            double* block = inverseBlocks.data() + size_t(q) * size_t(b * b);
            std::memset(block, 0, sizeof(double) * size_t(b * b));
            const int first = q * b;
            for (int c = 0; c < b; ++c) {
                const int j = first + c;
                for (int k = A->columnPointers[j]; k < A->columnPointers[j + 1]; ++k) {
                    const int r = A->rowIndices[k] - first;
                    if (r >= b)
                        break;
                    if (r >= c)
                        block[r * b + c] = A->values[k];
                }
            }
        }
    }

    // ---- J^T J
    bool describesJacobian(const splm_crsm* J, int nconvars) const
    {
        return J->rowPointers == jacobianRows && J->columnIndices == jacobianColumns && J->nr == jacobianRowCount
               && J->nnz == jacobianNnz && nconvars == constantColumns && J->nc - nconvars == order;
    }

    // Groups every row's entries by block; rows ascending in every block.
    // False, the work describing no Jacobian, once cancel reads true: a large
    // Jacobian's index takes a second or more.
    bool indexJacobian(const splm_crsm* J, int nconvars, const Velm::CancelToken& cancel)
    {
        const int m = J->nc - nconvars, b = blockSize, blocks = m / b, rows = J->nr;
        const int* rp = J->rowPointers;
        const int* ci = J->columnIndices;
        jacobianRows = nullptr; // unusable until complete
        blockPointers.assign(size_t(blocks) + 1, 0);
        auto runs = [&](int r, auto visit) {
            int k = rp[r];
            const int end = rp[r + 1];
            while (k < end && ci[k] < nconvars)
                ++k;
            while (k < end) {
                const int q = (ci[k] - nconvars) / b;
                int count = 1;
                while (k + count < end && (ci[k + count] - nconvars) / b == q)
                    ++count;
                visit(q, k, count);
                k += count;
            }
        };
        const auto cancelled = [&cancel](int r) { return Velm::cancelledAtStride(r, cancel); };
        for (int r = 0; r < rows; ++r) {
            if (cancelled(r))
                return false;
            runs(r, [&](int q, int, int) { ++blockPointers[size_t(q) + 1]; });
        }
        for (int q = 0; q < blocks; ++q)
            blockPointers[size_t(q) + 1] += blockPointers[size_t(q)];
        const size_t pairs = size_t(blockPointers[size_t(blocks)]);
        blockFirst.resize(pairs > 0 ? pairs : 1);
        blockCount.resize(pairs > 0 ? pairs : 1);
        blockOffset.resize(pairs > 0 ? pairs : 1);
        std::vector<int> next(blockPointers.begin(), blockPointers.end() - 1);
        columnUsed.assign(size_t(m), 0);
        consecutiveRuns = true;
        for (int r = 0; r < rows; ++r) {
            if (cancelled(r))
                return false;
            runs(r, [&](int q, int k, int count) {
                const int at = next[size_t(q)]++;
                blockFirst[size_t(at)] = k;
                blockCount[size_t(at)] = static_cast<unsigned char>(count);
                blockOffset[size_t(at)] = static_cast<unsigned char>(ci[k] - nconvars - q * b);
                for (int c = 0; c < count; ++c) {
                    columnUsed[size_t(ci[k + c] - nconvars)] = 1;
                    if (ci[k + c] != ci[k] + c)
                        consecutiveRuns = false;
                }
            });
        }
        const int chunks = std::max(1, std::min(transposeChunks, rows / 4096));
        chunkRows.assign(size_t(chunks) + 1, rows);
        chunkRows[0] = 0;
        for (int c = 1, r = 0; c < chunks; ++c) {
            const std::int64_t from = std::int64_t(rp[rows]) * c / chunks;
            while (r < rows && rp[r] < from)
                ++r;
            chunkRows[size_t(c)] = r;
        }
        order = m;
        jacobianRowCount = rows;
        jacobianNnz = J->nnz;
        constantColumns = nconvars;
        jacobianColumns = J->columnIndices;
        jacobianRows = J->rowPointers;
        return true;
    }

    // Streams J's rows in chunks, each chunk adding row r's share J_r^T w_r
    // into its own vector, with w_r = rowWeight(r, row's first entry, end).
    template <typename RowWeight>
    void chunkedTransposeProduct(const splm_crsm* J, RowWeight rowWeight)
    {
        const int m = order, nconvars = constantColumns;
        const int chunks = int(chunkRows.size()) - 1;
        const int* rp = J->rowPointers;
        const int* ci = J->columnIndices;
        const double* jv = J->values;
        chunkSums.resize(size_t(chunks) * size_t(m));
        double* sums = chunkSums.data();
        const int* cr = chunkRows.data();
#pragma omp parallel for schedule(dynamic, 1) if (chunks > 1)
        for (int c = 0; c < chunks; ++c) {
            double* own = sums + size_t(c) * size_t(m);
            std::memset(own, 0, sizeof(double) * size_t(m));
            for (int r = cr[c]; r < cr[c + 1]; ++r) {
                const double w = rowWeight(r, rp[r], rp[r + 1]);
                for (int k = rp[r]; k < rp[r + 1]; ++k)
                    if (ci[k] >= nconvars)
                        own[ci[k] - nconvars] += jv[k] * w;
            }
        }
    }

    // Entry i of the chunks' sums added in chunk order.
    double chunkTotal(int i) const
    {
        const size_t m = size_t(order);
        const int chunks = int(chunkRows.size()) - 1;
        double sum = 0.0;
        for (int c = 0; c < chunks; ++c)
            sum += chunkSums[size_t(c) * m + size_t(i)];
        return sum;
    }

    // y = (J^T J + mu I) x; returns x'y. Each chunk of rows forms its rows'
    // values of J x and adds their share of J^T (J x) while the rows are at
    // hand, so J is read once per product.
    double multiplyNormal(const splm_crsm* J, double mu, const double* x, double* y)
    {
        const int nconvars = constantColumns;
        const int* ci = J->columnIndices;
        const double* jv = J->values;
        chunkedTransposeProduct(J, [=](int, int from, int to) {
            double w = 0.0;
            for (int k = from; k < to; ++k)
                if (ci[k] >= nconvars)
                    w += jv[k] * x[ci[k] - nconvars];
            return w;
        });
        // Adding up the chunks reads all of them: worth the team at a
        // smaller size than a pass over one vector.
        return chunkedSums(1, parallelFrom,
                           [=](int i, Sums& s) {
                               y[i] = chunkTotal(i) + mu * x[i];
                               s.first += x[i] * y[i];
                           })
            .first;
    }

    // g = J^T e, streamed through J's rows as a product is, and the diagonal
    // blocks of J^T J, which read J's values out of order. Where each run's
    // columns follow each other the blocks need not read their indices.
    // False when the cancel read true between the two passes over J: the
    // second is left, the blocks are then not to be used.
    bool gradientAndDiagonalBlocks(const splm_crsm* J, const double* e, double* g, const Velm::CancelToken& cancel)
    {
        chunkedTransposeProduct(J, [=](int r, int, int) { return e[r]; });
        chunkedSums(1, parallelFrom, [=](int i, Sums&) { g[i] = chunkTotal(i); });
        if (cancel.isCancelled())
            return false;
        const int b = blockSize, nconvars = constantColumns;
        const unsigned char* bo = blockOffset.data();
        const int* ci = J->columnIndices;
        if (consecutiveRuns)
            diagonalBlocks(J, [=](int t, int, int, int c) { return bo[t] + c; });
        else
            diagonalBlocks(J, [=](int, int q, int k, int c) { return ci[k + c] - nconvars - q * b; });
        return true;
    }

    // The diagonal blocks of J^T J; column(t, q, k, c) is the place within
    // block q of entry c of the run t that starts at J's entry k.
    template <typename Column>
    void diagonalBlocks(const splm_crsm* J, Column column)
    {
        const int b = blockSize, blocks = order / b;
        const double* jv = J->values;
        jacobianBlocks.resize(size_t(order) * size_t(b));
        const int* bp = blockPointers.data();
        const int* bf = blockFirst.data();
        const unsigned char* bc = blockCount.data();
#pragma omp parallel for schedule(dynamic, 64) if (blocks >= parallelFrom / 8)
        for (int q = 0; q < blocks; ++q) {
            double* block = jacobianBlocks.data() + size_t(q) * size_t(b * b);
            std::memset(block, 0, sizeof(double) * size_t(b * b));
            for (int t = bp[q]; t < bp[q + 1]; ++t) {
                const int k = bf[t];
                for (int c1 = 0; c1 < bc[t]; ++c1) {
                    const int i1 = column(t, q, k, c1);
                    for (int c2 = 0; c2 <= c1; ++c2)
                        block[i1 * b + column(t, q, k, c2)] += jv[k + c1] * jv[k + c2];
                }
            }
        }
    }

    // ---- shared
    // Inverts the blocks in inverseBlocks; false when one is not positive
    // definite.
    bool invertBlocks()
    {
        const int b = blockSize, blocks = order / b;
        int failed = 0;
#pragma omp parallel for schedule(static, 64) if (blocks >= parallelFrom / 8) reduction(+ : failed)
        for (int q = 0; q < blocks; ++q)
            if (!invertSpdBlock(inverseBlocks.data() + size_t(q) * size_t(b * b), b))
                ++failed;
        return failed == 0;
    }

    // One pass over every entry in units of `unit` entries: term(i, sums)
    // does the unit starting at entry i and adds to its chunk's sums. The
    // chunks hold about sumChunk entries in whole units; their sums are added
    // in chunk order. On the team from parallelAt entries.
    template <typename Term>
    Sums chunkedSums(int unit, int parallelAt, Term term)
    {
        const int m = order;
        const int chunkUnits = std::max(1, sumChunk / unit);
        const int units = m / unit;
        const int chunks = (units + chunkUnits - 1) / chunkUnits;
        partial.resize(size_t(chunks > 0 ? chunks : 1));
        Sums* part = partial.data();
#pragma omp parallel for schedule(dynamic, 1) if (m >= parallelAt && chunks > 1)
        for (int t = 0; t < chunks; ++t) {
            const int end = std::min((t + 1) * chunkUnits, units) * unit;
            Sums s;
            for (int i = t * chunkUnits * unit; i < end; i += unit)
                term(i, s);
            part[t] = s;
        }
        Sums s;
        for (int t = 0; t < chunks; ++t) {
            s.first += part[t].first;
            s.second += part[t].second;
        }
        return s;
    }

    // z = the preconditioner applied to the block of r at first; adds r'z.
    void preconditionBlock(int first, const double* r, double* z, Sums& s) const
    {
        const int b = blockSize;
        const double* block = inverseBlocks.data() + size_t(first) * size_t(b);
        for (int i = 0; i < b; ++i) {
            const double* row = block + size_t(i) * size_t(b);
            double zi = 0.0;
            for (int k = 0; k < b; ++k)
                zi += row[k] * r[first + k];
            z[first + i] = zi;
            s.second += r[first + i] * zi;
        }
    }

    // z = the preconditioner applied to r; returns r'z.
    double precondition(const double* r, double* z)
    {
        return chunkedSums(blockSize, parallelVectorFrom,
                           [=](int first, Sums& s) { preconditionBlock(first, r, z, s); })
            .second;
    }

    // x += alpha d, r -= alpha q, then z = the preconditioner applied to r:
    // returns r'r and r'z.
    Sums stepAndPrecondition(double alpha, const double* d, const double* q, double* x, double* r, double* z)
    {
        const int b = blockSize;
        return chunkedSums(b, parallelVectorFrom, [=](int first, Sums& s) {
            for (int i = first; i < first + b; ++i) {
                x[i] += alpha * d[i];
                r[i] -= alpha * q[i];
                s.first += r[i] * r[i];
            }
            preconditionBlock(first, r, z, s);
        });
    }

    double dot(const double* a, const double* c)
    {
        return chunkedSums(1, parallelVectorFrom, [=](int i, Sums& s) { s.first += a[i] * c[i]; }).first;
    }

    void ensureVectors()
    {
        const size_t m = size_t(order);
        residual.resize(m);
        preconditioned.resize(m);
        direction.resize(m);
        product.resize(m);
    }

    // Preconditioned conjugate gradients with the blocks inverted in
    // inverseBlocks and the product multiply(x, y): y = A x, returning x'y.
    template <typename Multiply>
    int solve(Multiply multiply, const double* b, double* x, const splm_pcg_settings* settings,
              splm_pcg_outcome* outcome)
    {
        const int m = order;
        double* r = residual.data();
        double* z = preconditioned.data();
        double* d = direction.data();
        double* q = product.data();
        const double bb = dot(b, b);
        if (!std::isfinite(bb))
            return SPLM_AXB_NOT_POSITIVE_DEFINITE;
        // A start from the guess in x only when it is better than zero on the
        // quadratic model 1/2 x'Ax - b'x = -1/2 x'(b + r).
        bool fromGuess = settings->warmStart != 0;
        if (fromGuess) {
            multiply(x, q);
#pragma omp parallel for schedule(static, 1024) if (m >= parallelVectorFrom)
            for (int i = 0; i < m; ++i)
                r[i] = b[i] - q[i];
            double model = 0.0;
            for (int i = 0; i < m; ++i)
                model -= 0.5 * x[i] * (b[i] + r[i]);
            fromGuess = model < 0.0 && std::isfinite(model);
        }
        if (!fromGuess) {
            std::memset(x, 0, sizeof(double) * size_t(m));
            std::memcpy(r, b, sizeof(double) * size_t(m));
        }
        const double tolerance = settings->tolerance > 0.0 ? settings->tolerance : 1e-3;
        const double target = tolerance * tolerance * bb;
        double rr = dot(r, r);
        if (bb == 0.0 || rr <= target) {
            outcome->iterations = 0;
            outcome->relativeResidual = bb > 0.0 ? std::sqrt(rr / bb) : 0.0;
            outcome->stepDotResidual = dot(x, r);
            return SPLM_AXB_SOLVED;
        }
        double rz = precondition(r, z);
        std::memcpy(d, z, sizeof(double) * size_t(m));
        // The quadratic model q(x) = 1/2 x'Ax - b'x = -1/2 x'(b + r) falls by
        // 1/2 alpha r'z at every iteration.
        double model = fromGuess ? -0.5 * (dot(x, b) + dot(x, r)) : 0.0;
        const int cap = settings->maxIterations > 0 ? settings->maxIterations : 1;
        for (int it = 1; it <= cap; ++it) {
            if (settings->cancel.isCancelled()) {
                outcome->iterations = it - 1;
                return SPLM_AXB_CANCELLED;
            }
            const double curvature = multiply(d, q);
            if (!(curvature > 0.0) || !std::isfinite(curvature)) {
                outcome->iterations = it;
                return SPLM_AXB_NOT_POSITIVE_DEFINITE;
            }
            const double alpha = rz / curvature;
            const Sums stepped = stepAndPrecondition(alpha, d, q, x, r, z);
            rr = stepped.first;
            outcome->iterations = it;
            outcome->relativeResidual = std::sqrt(rr / bb);
            if (!std::isfinite(rr))
                return SPLM_AXB_NOT_POSITIVE_DEFINITE;
            const double fall = 0.5 * alpha * rz;
            model -= fall;
            // Enough of the model's decrease is reached once an iteration adds
            // less than modelTolerance / it of it (the truncated Newton rule
            // of Nash and Sofer): the step then predicts nearly the gain that
            // an exact one would, which is what the damping's gain test weighs.
            if (rr <= target
                || (settings->modelTolerance > 0.0 && double(it) * fall <= -settings->modelTolerance * model)) {
                outcome->stepDotResidual = dot(x, r);
                return SPLM_AXB_SOLVED;
            }
            if (settings->progress)
                settings->progress(settings->progressData, it);
            const double rzNext = stepped.second;
            const double beta = rzNext / rz;
            rz = rzNext;
#pragma omp parallel for schedule(static, 1024) if (m >= parallelVectorFrom)
            for (int i = 0; i < m; ++i)
                d[i] = z[i] + beta * d[i];
        }
        // Not converged within the cap: the caller treats it as a failed step.
        return SPLM_AXB_NOT_POSITIVE_DEFINITE;
    }
};

namespace {

int blockSizeFor(const splm_pcg_settings* settings, int order)
{
    const int b = settings ? settings->blockSize : 1;
    return b > 0 && b <= 8 && order % b == 0 ? b : 1;
}

} // namespace

void splm_pcg_work_free(splm_pcg_work** work)
{
    if (!work)
        return;
    delete *work;
    *work = nullptr;
}

int splm_pcg_solve(const splm_ccsm* A, const double* b, double* x, const splm_pcg_settings* settings,
                   splm_pcg_work** work, splm_pcg_outcome* outcome)
{
    splm_pcg_outcome unused{};
    if (!outcome)
        outcome = &unused;
    *outcome = splm_pcg_outcome{0, 0.0, 0.0};
    if (!A || !b || !x || !settings || !work || A->nc != A->nr || A->nc <= 0 || !A->values || !A->columnPointers
        || !A->rowIndices)
        return SPLM_AXB_BAD_ARGUMENT;
    try {
        if (!*work)
            *work = new splm_pcg_work;
        splm_pcg_work& w = **work;
        if (!w.describes(A)) {
            w.jacobianRows = nullptr;
            w.index(A);
        }
        w.blockSize = blockSizeFor(settings, A->nc);
        w.ensureVectors();
        w.gatherBlocks(A);
        if (!w.invertBlocks())
            return SPLM_AXB_NOT_POSITIVE_DEFINITE;
        return w.solve(
            [&](const double* in, double* out) {
                w.multiply(A, in, out);
                return w.dot(in, out);
            },
            b, x, settings, outcome);
    } catch (const std::bad_alloc&) {
        splm_pcg_work_free(work);
        return SPLM_AXB_OUT_OF_MEMORY;
    }
}

int splm_pcg_jacobian_prepare(const splm_crsm* J, int nconvars, int blockSize, const double* e, double* g,
                              double* maxDiagonal, int* emptyColumn, splm_pcg_work** work,
                              const Velm::CancelToken& cancel)
{
    if (!J || !e || !g || !work || J->nc - nconvars <= 0 || nconvars < 0 || !J->values || !J->rowPointers
        || !J->columnIndices)
        return -1;
    const int m = J->nc - nconvars;
    try {
        if (!*work)
            *work = new splm_pcg_work;
        splm_pcg_work& w = **work;
        splm_pcg_settings sizing{};
        sizing.minimumOrder = 1;
        sizing.blockSize = blockSize;
        const int b = blockSizeFor(&sizing, m);
        if (!w.describesJacobian(J, nconvars) || w.blockSize != b) {
            w.columnPointers = nullptr;
            w.order = m;
            w.blockSize = b;
            if (!w.indexJacobian(J, nconvars, cancel))
                return SPLM_AXB_CANCELLED;
        }
        w.ensureVectors();
        // Its diagonal blocks may be missing after a cancel: none is read.
        if (!w.gradientAndDiagonalBlocks(J, e, g, cancel))
            return SPLM_AXB_CANCELLED;
        double largest = 0.0;
        int empty = -1;
        for (int i = 0; i < m; ++i) {
            const double d = w.jacobianBlocks[size_t(i / b) * size_t(b * b) + size_t((i % b) * b + i % b)];
            if (!(d <= largest))
                largest = d; // NaN sticks
            if (empty < 0 && !w.columnUsed[size_t(i)])
                empty = i;
        }
        if (maxDiagonal)
            *maxDiagonal = largest;
        if (emptyColumn)
            *emptyColumn = empty;
        return 0;
    } catch (const std::bad_alloc&) {
        splm_pcg_work_free(work);
        return -1;
    }
}

int splm_pcg_solve_jacobian(const splm_crsm* J, int nconvars, double mu, const double* b, double* x,
                            const splm_pcg_settings* settings, splm_pcg_work** work, splm_pcg_outcome* outcome)
{
    splm_pcg_outcome unused{};
    if (!outcome)
        outcome = &unused;
    *outcome = splm_pcg_outcome{0, 0.0, 0.0};
    if (!J || !b || !x || !settings || !work || !*work || !(*work)->describesJacobian(J, nconvars))
        return SPLM_AXB_BAD_ARGUMENT;
    splm_pcg_work& w = **work;
    const int bs = w.blockSize;
    try {
        w.inverseBlocks = w.jacobianBlocks;
        for (int i = 0; i < w.order; ++i)
            w.inverseBlocks[size_t(i / bs) * size_t(bs * bs) + size_t((i % bs) * bs + i % bs)] += mu;
    } catch (const std::bad_alloc&) {
        return SPLM_AXB_OUT_OF_MEMORY;
    }
    if (!w.invertBlocks())
        return SPLM_AXB_NOT_POSITIVE_DEFINITE;
    try {
        return w.solve([&](const double* in, double* out) { return w.multiplyNormal(J, mu, in, out); }, b, x, settings,
                       outcome);
    } catch (const std::bad_alloc&) {
        return SPLM_AXB_OUT_OF_MEMORY;
    }
}
