/*
 * Presents a list of residual blocks to the solver as one problem. Per-block calls go straight to
 * the block at the given position, while the totals are worked out anew from the list on each
 * call. The constructor runs the duplicate check on each block before the object can be used.
 * After that, evaluation only reads the list, which is what lets several threads evaluate
 * different blocks at once.
 */
#include "optimization/ProblemBlockType.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace OptimizationFramework {

ProblemBlockType::ProblemBlockType(const QVector<Block::BlockTypeBlock>& blocks) : blocks(blocks)
{
    // The parameter hides the member of the same name, hence this->. qAsConst keeps the loop from
    // detaching the shared vector.
    for (const Block::BlockTypeBlock& block : qAsConst(this->blocks))
        if (!hasUniqueIndices(block.indices))
            throw "You should use only unique var indices in one block.";
}

int ProblemBlockType::blockCount()
{
    return blocks.size();
}

// Blocks are read through at(): the vector is shared with the caller, and a
// non-const access would copy it (on several threads at once, racing).
int ProblemBlockType::blockResidualCount(int block)
{
    return blocks.at(block).residualCount();
}

int ProblemBlockType::blockVariableCount(int block)
{
    return blocks.at(block).variableCount();
}

int ProblemBlockType::residualCount()
{
    int total = 0;
    for (const Block::BlockTypeBlock& block : qAsConst(blocks))
        total += block.residualCount();
    return total;
}

int ProblemBlockType::variableCount()
{
    // Starting at -1 makes a problem without any index give 0. Unused numbers below the largest
    // count too: indices 0 and 5 give 6.
    int largest = -1;
    for (const Block::BlockTypeBlock& block : qAsConst(blocks))
        for (int index : block.indices)
            largest = std::max(largest, index);
    return largest + 1;
}

void ProblemBlockType::evaluateBlock(int block, const double* blockVariables, double* residuals)
{
    blocks.at(block).evaluate(blockVariables, residuals);
}

void ProblemBlockType::evaluateBlockJacobian(int block, const double* blockVariables, double* jacobian)
{
    // A reference, so no block is copied for each evaluation. The Jacobian assembly reads the
    // result row by row, one row per residual and one column per block variable.
    const Block::BlockTypeBlock& b = blocks.at(block);
    b.evaluateJacobian(blockVariables, jacobian, 0, b.indices.size());
}

QVector<int> ProblemBlockType::blockVariableIndices(int block)
{
    return blocks.at(block).variableIndices();
}

const int* ProblemBlockType::blockVariableIndexData(int block)
{
    // Points into the block's own list, so it holds only while blocks is left unchanged. It spares
    // the block loops a vector copy per block.
    return blocks.at(block).indices.constData();
}

bool ProblemBlockType::evaluatesBlocksConcurrently()
{
    return m_concurrent;
}

void ProblemBlockType::setConcurrentEvaluation(bool concurrent)
{
    m_concurrent = concurrent;
}

Block::BlockTypeBase* ProblemBlockType::blockType(int block) const
{
    return blocks.at(block).blockType;
}

int ProblemBlockType::blockDataOffset(int block) const
{
    return blocks.at(block).dataOffset;
}

int ProblemBlockType::blockDataCount(int block) const
{
    return blocks.at(block).blockType->dataCount();
}

QVector<Block::BlockTypeBase*> ProblemBlockType::blockTypes() const
{
    QSet<Block::BlockTypeBase*> distinct;
    for (const Block::BlockTypeBlock& block : blocks)
        distinct.insert(block.blockType);
    return QVector<Block::BlockTypeBase*>(distinct.begin(), distinct.end());
}

bool ProblemBlockType::hasUniqueIndices(const QVector<int>& indices)
{
    // Blocks have a few dozen variables: comparing pairs beats building a
    // set, which the constructor would do for every block of every solve.
    const int n = indices.size();
    const int* idx = indices.constData();
    // At the limit of 64 this compares at most 64 * 63 / 2 = 2016 pairs and allocates nothing.
    if (n <= 64) {
        for (int a = 1; a < n; ++a)
            for (int b = 0; b < a; ++b)
                if (idx[a] == idx[b])
                    return false;
        return true;
    }
    // Sorts a copy, because the order of the block's list decides which variable each position
    // means. Equal values end up side by side: 7, 2, 7 becomes 2, 7, 7.
    std::vector<int> sorted(idx, idx + n);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

QVector<int> makeIndexRange(int start, int end)
{
    QVector<int> range;
    for (int i = start; i < end; ++i)
        range.append(i);
    return range;
}

} // namespace OptimizationFramework
