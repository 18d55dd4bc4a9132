#pragma once
// Block::BlockTypeBlock: a residual block defined by a shared block type, an
// offset into the shared constant vector and the global variable indices.
//
// Owns nothing but its index vector (implicitly shared on copy); the block
// type and the data vector belong to the builder and must outlive the block.
// Builders keep: variableIndices.size() == blockType->variableCount(),
// dataOffset + dataCount() <= data->size(), indices >= 0 and unique (only
// the last is verified, by OptimizationFramework::ProblemBlockType).

#include "optimization/BlockBase.h"
#include "optimization/BlockTypeBase.h"

#include <QVector>

namespace Block {

class BlockTypeBlock : public BlockBase
{
public:
    BlockTypeBlock() = default;
    BlockTypeBlock(BlockTypeBase* blockType, const QVector<double>* data, int dataOffset,
                   const QVector<int>& variableIndices);

    void evaluate(const double* variables, double* residuals) const override;
    void evaluateJacobian(const double* variables, double* jacobian, int first, int end) const override;
    int residualCount() const override;
    int variableCount() const override;
    QVector<int> variableIndices() const override;

    BlockTypeBase* blockType = nullptr;
    const QVector<double>* data = nullptr;
    int dataOffset = 0;
    QVector<int> indices;

private:
    // Read without detaching the shared vector.
    const double* constants() const { return data ? data->constData() + dataOffset : nullptr; }
};

} // namespace Block
