#pragma once
// OptimizationFramework::ProblemBlockType: a problem made of
// Block::BlockTypeBlock residual blocks held by value in residual order.
//
// Built for one solve from freshly made blocks; the block types and the
// shared data vector they point at must outlive it. The constructor throws
// a const char* text when a block lists a variable twice; nothing else is
// validated. One thread at a time; with setConcurrentEvaluation(true) the
// solver evaluates blocks on several threads at once, which the caller
// allows only for block types that keep no state between evaluations.

#include "optimization/BlockTypeBlock.h"
#include "optimization/Problem.h"

#include <QVector>

namespace OptimizationFramework {

class ProblemBlockType : public Problem
{
public:
    explicit ProblemBlockType(const QVector<Block::BlockTypeBlock>& blocks);
    virtual ~ProblemBlockType() = default;

    int blockCount() override;
    int blockResidualCount(int block) override;
    int blockVariableCount(int block) override;
    int residualCount() override;
    int variableCount() override;
    void evaluateBlock(int block, const double* blockVariables, double* residuals) override;
    void evaluateBlockJacobian(int block, const double* blockVariables, double* jacobian) override;
    QVector<int> blockVariableIndices(int block) override;
    const int* blockVariableIndexData(int block) override;
    bool evaluatesBlocksConcurrently() override;
    void setConcurrentEvaluation(bool concurrent);

    Block::BlockTypeBase* blockType(int block) const;
    int blockDataOffset(int block) const;
    int blockDataCount(int block) const;
    // Each distinct block type once, in no particular order.
    QVector<Block::BlockTypeBase*> blockTypes() const;

    static bool hasUniqueIndices(const QVector<int>& indices);

    QVector<Block::BlockTypeBlock> blocks;

private:
    bool m_concurrent = false;
};

// start, start + 1, ..., end - 1; empty when end <= start.
QVector<int> makeIndexRange(int start, int end);

} // namespace OptimizationFramework
