#pragma once
// SymbolicGraph::SymbolicNodeContainer: a value handle over one expression
// node (SymbolicNode.h) with the arithmetic operators, so that generic
// numeric code (FixedVector, DualNumber, residual functors) run on it records
// its computation as a tree. Every operation adds exactly one node: there is
// no simplification, no constant folding and no merging of equal subtrees.
//
// A container holds one reference on its node (or no node). Copies share the
// node; assignment, self-assignment included, takes the new reference before
// it gives up the old one. An operand that holds no node counts as the
// constant 0.
// One thread at a time, as the nodes. Nothing in the application's flows
// computes on symbolic values.

#include "optimization/SymbolicNode.h"

namespace SymbolicGraph {

class SymbolicNodeContainer
{
public:
    SymbolicNodeContainer() = default;
    // Also the implicit lift of numeric literals in generic code.
    SymbolicNodeContainer(double value);
    SymbolicNodeContainer(SymbolicNode* node);
    SymbolicNodeContainer(const SymbolicNodeContainer& other);
    SymbolicNodeContainer& operator=(const SymbolicNodeContainer& other);
    virtual ~SymbolicNodeContainer();

    SymbolicNode* node = nullptr;
};

SymbolicNodeContainer operator+(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b);
SymbolicNodeContainer operator-(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b);
SymbolicNodeContainer operator*(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b);
SymbolicNodeContainer operator/(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b);

} // namespace SymbolicGraph
