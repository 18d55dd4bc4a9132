#include "optimization/ProblemEvaluation.h"

#include "services/threads/CancelToken.h"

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

// A block's variable indices: read in place where the problem keeps them,
// else from a copy held here.
class BlockIndices
{
public:
    const int* load(OptimizationFramework::Problem* problem, int block)
    {
        if (const int* kept = problem->blockVariableIndexData(block))
            return kept;
        m_copy = problem->blockVariableIndices(block);
        return m_copy.constData();
    }

private:
    QVector<int> m_copy;
};

void gatherBlockVariables(const int* indices, int n, const double* variables, std::vector<double>& scratch)
{
    scratch.resize(size_t(n));
    for (int j = 0; j < n; ++j)
        scratch[size_t(j)] = variables[indices[j]];
}

// Position in the block's list of each stored column of one row: local[m]
// for columns[m], n where the column is not the block's (only a structure
// outside the contract has one). The structure normally lists the block's
// variables in ascending order, so the block's list is sorted along with its
// positions and compared with the row; any other order is searched.
void mapColumns(const int* idx, const int* columns, int n, std::vector<int>& order, std::vector<int>& local)
{
    order.resize(size_t(n));
    local.resize(size_t(n));
    for (int t = 0; t < n; ++t) {
        int u = t;
        for (; u > 0 && idx[order[size_t(u - 1)]] > idx[t]; --u)
            order[size_t(u)] = order[size_t(u - 1)];
        order[size_t(u)] = t;
    }
    int m = 0;
    while (m < n && idx[order[size_t(m)]] == columns[m])
        ++m;
    if (m == n) {
        std::copy(order.begin(), order.end(), local.begin());
        return;
    }
    for (m = 0; m < n; ++m) {
        int t = 0;
        while (t < n && idx[t] != columns[m])
            ++t;
        local[size_t(m)] = t;
    }
}

// Calls work(block, first row of the block) for every block. Every block
// writes only its own rows, so the results are the same whether the blocks
// run in order on this thread or, when the problem allows it, spread over
// the OpenMP threads; each thread then works on its own copy of prototype
// (and so of its scratch arrays). An exception of any block is rethrown
// here once the loop has stopped. Once cancel reads true no further block
// begins; false then.
template <typename Worker>
bool forEachBlock(OptimizationFramework::Problem* problem, const Worker& prototype, const Velm::CancelToken& cancel)
{
    const int blocks = problem->blockCount();
    if (blocks < kConcurrentBlockMinimum || omp_get_max_threads() < 2 || !problem->evaluatesBlocksConcurrently()) {
        Worker work = prototype;
        int row = 0;
        for (int i = 0; i < blocks; ++i) {
            if (cancel.isCancelled())
                return false;
            work(i, row);
            row += problem->blockResidualCount(i);
        }
        return true;
    }
    std::vector<int> firstRows(size_t(blocks) + 1, 0);
    for (int i = 0; i < blocks; ++i)
        firstRows[size_t(i) + 1] = firstRows[size_t(i)] + problem->blockResidualCount(i);
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::atomic<bool> failed(false);
    std::atomic<bool> cut(false);
#pragma omp parallel
    {
        Worker work = prototype;
#pragma omp for schedule(dynamic, 256)
        for (int i = 0; i < blocks; ++i) {
            if (failed.load(std::memory_order_relaxed) || cut.load(std::memory_order_relaxed))
                continue;
            if (cancel.isCancelled()) {
                cut.store(true, std::memory_order_relaxed);
                continue;
            }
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
    return !cut.load();
}

} // namespace

namespace OptimizationFramework {

bool computeProblemResiduals(const double* variables, double* residuals, Problem* problem,
                             const Velm::CancelToken& cancel)
{
    struct Scratch
    {
        BlockIndices indices;
        std::vector<double> blockVariables;
    };
    const auto evaluate = [problem, variables, residuals, s = Scratch()](int i, int row) mutable {
        const int n = problem->blockVariableCount(i);
        gatherBlockVariables(s.indices.load(problem, i), n, variables, s.blockVariables);
        problem->evaluateBlock(i, s.blockVariables.data(), residuals + row);
    };
    return forEachBlock(problem, evaluate, cancel);
}

} // namespace OptimizationFramework

bool assembleSparseJacobian(OptimizationFramework::Problem* problem, const double* variables, const int* rowPointers,
                            const int* columnIndices, double* values, const Velm::CancelToken& cancel)
{
    struct Scratch
    {
        BlockIndices indices;
        std::vector<double> blockVariables;
        std::vector<double> dense;
        std::vector<int> order;
        std::vector<int> localColumn;
    };
    const auto differentiate = [=, s = Scratch()](int i, int rowOffset) mutable {
        const int n = problem->blockVariableCount(i);
        const int r = problem->blockResidualCount(i);
        const int* idx = s.indices.load(problem, i);
        gatherBlockVariables(idx, n, variables, s.blockVariables);
        s.dense.resize(size_t(n) * size_t(r));
        problem->evaluateBlockJacobian(i, s.blockVariables.data(), s.dense.data());
        for (int k = 0; k < r; ++k) {
            const int start = rowPointers[rowOffset + k];
            // Rows of one block normally list the same columns: map the
            // stored columns to the block's numbering only when they change.
            const bool sameAsBefore = k > 0
                                      && std::equal(columnIndices + start, columnIndices + start + n,
                                                    columnIndices + rowPointers[rowOffset + k - 1]);
            if (!sameAsBefore)
                mapColumns(idx, columnIndices + start, n, s.order, s.localColumn);
            const double* row = s.dense.data() + size_t(k) * size_t(n);
            const int* local = s.localColumn.data();
            for (int m = 0; m < n; ++m)
                values[start + m] = local[m] < n ? row[local[m]] : 0.0;
        }
    };
    return forEachBlock(problem, differentiate, cancel);
}
