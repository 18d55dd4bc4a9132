#include "optimization/ProblemEvaluation.h"

#include <QVarLengthArray>
#include <QVector>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace {

// Fewer blocks than this are not worth waking the OpenMP threads for.
const int kConcurrentBlockMinimum = 1024;

void gatherBlockVariables(const QVector<int>& indices, const double* variables, QVector<double>& scratch)
{
    scratch.resize(indices.size());
    for (int j = 0; j < indices.size(); ++j)
        scratch[j] = variables[indices[j]];
}

// Position of each stored column in the block's own list (n when absent,
// which only a structure outside the contract produces).
void mapColumns(const QVector<int>& idx, const int* columns, int n, QVarLengthArray<int, 64>& local)
{
    local.resize(n);
    for (int m = 0; m < n; ++m) {
        int t = 0;
        while (t < n && idx[t] != columns[m])
            ++t;
        local[m] = t;
    }
}

// Calls work(block, first row of the block) for every block. Every block
// writes only its own rows, so the results are the same whether the blocks
// run in order on this thread or, when the problem allows it, spread over
// the OpenMP threads; each thread then works on its own copy of prototype
// (and so of its scratch arrays). An exception of any block is rethrown
// here once the loop has stopped.
template <typename Worker>
void forEachBlock(OptimizationFramework::Problem* problem, const Worker& prototype)
{
    const int blocks = problem->blockCount();
    if (blocks < kConcurrentBlockMinimum || omp_get_max_threads() < 2 || !problem->evaluatesBlocksConcurrently()) {
        Worker work = prototype;
        int row = 0;
        for (int i = 0; i < blocks; ++i) {
            work(i, row);
            row += problem->blockResidualCount(i);
        }
        return;
    }
    std::vector<int> firstRows(size_t(blocks) + 1, 0);
    for (int i = 0; i < blocks; ++i)
        firstRows[size_t(i) + 1] = firstRows[size_t(i)] + problem->blockResidualCount(i);
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::atomic<bool> failed(false);
#pragma omp parallel
    {
        Worker work = prototype;
#pragma omp for schedule(dynamic, 256)
        for (int i = 0; i < blocks; ++i) {
            if (failed.load(std::memory_order_relaxed))
                continue;
            try {
                work(i, firstRows[size_t(i)]);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

namespace OptimizationFramework {

void computeProblemResiduals(const double* variables, double* residuals, Problem* problem)
{
    forEachBlock(problem, [problem, variables, residuals, scratch = QVector<double>()](int i, int row) mutable {
        gatherBlockVariables(problem->blockVariableIndices(i), variables, scratch);
        problem->evaluateBlock(i, scratch.constData(), residuals + row);
    });
}

} // namespace OptimizationFramework

void assembleSparseJacobian(OptimizationFramework::Problem* problem, const double* variables, const int* rowPointers,
                            const int* columnIndices, double* values)
{
    struct Scratch
    {
        QVector<double> blockVariables;
        QVector<double> dense;
        QVarLengthArray<int, 64> localColumn;
    };
    forEachBlock(problem, [=, s = Scratch()](int i, int rowOffset) mutable {
        const QVector<int> idx = problem->blockVariableIndices(i);
        const int n = problem->blockVariableCount(i);
        const int r = problem->blockResidualCount(i);
        gatherBlockVariables(idx, variables, s.blockVariables);
        s.dense.resize(n * r);
        problem->evaluateBlockJacobian(i, s.blockVariables.constData(), s.dense.data());
        for (int k = 0; k < r; ++k) {
            const int start = rowPointers[rowOffset + k];
            // Rows of one block normally list the same columns: map the
            // stored columns to the block's numbering only when they change.
            const bool sameAsBefore = k > 0
                                      && std::equal(columnIndices + start, columnIndices + start + n,
                                                    columnIndices + rowPointers[rowOffset + k - 1]);
            if (!sameAsBefore)
                mapColumns(idx, columnIndices + start, n, s.localColumn);
            for (int m = 0; m < n; ++m)
                values[start + m] = s.localColumn[m] < n ? s.dense[k * n + s.localColumn[m]] : 0.0;
        }
    });
}
