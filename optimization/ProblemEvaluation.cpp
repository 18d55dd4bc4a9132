#include "optimization/ProblemEvaluation.h"

#include <QVarLengthArray>
#include <QVector>

#include <algorithm>

namespace {

void gatherBlockVariables(const QVector<int>& indices, const double* variables,
                          QVector<double>& scratch)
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

} // namespace

namespace OptimizationFramework {

void computeProblemResiduals(const double* variables, double* residuals, Problem* problem)
{
    QVector<double> scratch;
    int offset = 0;
    const int blocks = problem->blockCount();
    for (int i = 0; i < blocks; ++i) {
        gatherBlockVariables(problem->blockVariableIndices(i), variables, scratch);
        problem->evaluateBlock(i, scratch.constData(), residuals + offset);
        offset += problem->blockResidualCount(i);
    }
}

} // namespace OptimizationFramework

void assembleSparseJacobian(OptimizationFramework::Problem* problem, const double* variables,
                            const int* rowPointers, const int* columnIndices, double* values)
{
    QVector<double> blockVariables;
    QVector<double> dense;
    QVarLengthArray<int, 64> localColumn;
    int rowOffset = 0;
    const int blocks = problem->blockCount();
    for (int i = 0; i < blocks; ++i) {
        const QVector<int> idx = problem->blockVariableIndices(i);
        const int n = problem->blockVariableCount(i);
        const int r = problem->blockResidualCount(i);
        gatherBlockVariables(idx, variables, blockVariables);
        dense.resize(n * r);
        problem->evaluateBlockJacobian(i, blockVariables.constData(), dense.data());
        for (int k = 0; k < r; ++k) {
            const int s = rowPointers[rowOffset + k];
            // Rows of one block normally list the same columns: map the
            // stored columns to the block's numbering only when they change.
            const bool sameAsBefore =
                k > 0 && std::equal(columnIndices + s, columnIndices + s + n,
                                    columnIndices + rowPointers[rowOffset + k - 1]);
            if (!sameAsBefore)
                mapColumns(idx, columnIndices + s, n, localColumn);
            for (int m = 0; m < n; ++m)
                values[s + m] = localColumn[m] < n ? dense[k * n + localColumn[m]] : 0.0;
        }
        rowOffset += r;
    }
}
