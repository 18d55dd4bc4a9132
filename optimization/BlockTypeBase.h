#pragma once
// Block::BlockTypeBase: the residual function shared by many residual blocks.
//
// A block type maps a block's constant data and its block variables (the
// variables gathered in the block's own order) to residualCount() residuals
// and their derivatives. The builder owns block types and keeps them alive
// and unchanged while any block or problem points at them; they are never
// deleted through this interface. Const evaluation from one thread at a time
// per problem; no failure is reported (non-finite values pass through).

namespace Block {

class BlockTypeBase
{
public:
    virtual void evaluate(const double* data, const double* variables, double* residuals) = 0;
    // Derivatives of every residual k by block variable c, first <= c < end,
    // at jacobian[(c - first) + k * variableCount()]: row-major with the full
    // row stride so that column ranges can fill one shared dense block.
    virtual void evaluateJacobian(const double* data, const double* variables, double* jacobian, int first,
                                  int end) = 0;
    virtual int residualCount() = 0;
    virtual int variableCount() = 0;
    virtual int dataCount() = 0;

protected:
    ~BlockTypeBase() = default;
};

} // namespace Block
