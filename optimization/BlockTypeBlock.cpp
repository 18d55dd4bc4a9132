/*
 * Forwards a residual block's calls to its shared block type, adding the block's own position in
 * the constant vector, so that many blocks can run one function on different constants. Apart from
 * variableIndices(), every call needs blockType to be set, which default construction does not do.
 */
#include "optimization/BlockTypeBlock.h"

namespace Block {

BlockTypeBlock::BlockTypeBlock(BlockTypeBase* blockType, const QVector<double>* data, int dataOffset,
                               const QVector<int>& variableIndices)
    : blockType(blockType), data(data), dataOffset(dataOffset), indices(variableIndices)
{}

void BlockTypeBlock::evaluate(const double* variables, double* residuals) const
{
    // Without a data vector the type receives a null constants pointer.
    blockType->evaluate(constants(), variables, residuals);
}

void BlockTypeBlock::evaluateJacobian(const double* variables, double* jacobian, int first, int end) const
{
    blockType->evaluateJacobian(constants(), variables, jacobian, first, end);
}

int BlockTypeBlock::residualCount() const
{
    return blockType->residualCount();
}

int BlockTypeBlock::variableCount() const
{
    return blockType->variableCount();
}

QVector<int> BlockTypeBlock::variableIndices() const
{
    return indices;
}

} // namespace Block
