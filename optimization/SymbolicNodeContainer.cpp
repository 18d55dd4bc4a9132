/*
 * Records arithmetic as an expression tree: each operator goes through combine(), which makes a
 * new node over the operands' nodes and returns it in a container. Ownership is by reference
 * count, so a result keeps its whole subtree alive after the containers it was computed from are
 * gone.
 */
#include "optimization/SymbolicNodeContainer.h"

namespace SymbolicGraph {

SymbolicNodeContainer::SymbolicNodeContainer(double value) : node(new SymbolicNodeConstant(value))
{
    retainNode(node);
}

SymbolicNodeContainer::SymbolicNodeContainer(SymbolicNode* node) : node(node)
{
    if (node)
        retainNode(node);
}

SymbolicNodeContainer::SymbolicNodeContainer(const SymbolicNodeContainer& other) : node(other.node)
{
    if (node)
        retainNode(node);
}

SymbolicNodeContainer& SymbolicNodeContainer::operator=(const SymbolicNodeContainer& other)
{
    SymbolicNode* incoming = other.node;
    // For a = a with a count of 1, releasing first would delete the node; in this order the count
    // goes 1, 2, 1.
    if (incoming)
        retainNode(incoming);
    releaseNode(node);
    node = incoming;
    return *this;
}

SymbolicNodeContainer::~SymbolicNodeContainer()
{
    releaseNode(node);
}

namespace {

// An operand without a node (a residual read before it was assigned) counts
// as the constant 0 instead of being dereferenced.
template <typename Node>
SymbolicNodeContainer combine(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    // These local handles keep a substituted zero alive until the new node's constructor has taken
    // its own reference.
    const SymbolicNodeContainer left = a.node ? a : SymbolicNodeContainer(0.0);
    const SymbolicNodeContainer right = b.node ? b : SymbolicNodeContainer(0.0);
    return SymbolicNodeContainer(new Node(left.node, right.node));
}

} // namespace

SymbolicNodeContainer operator+(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return combine<SymbolicNodeAdd>(a, b);
}

SymbolicNodeContainer operator-(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return combine<SymbolicNodeSub>(a, b);
}

SymbolicNodeContainer operator*(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return combine<SymbolicNodeMul>(a, b);
}

SymbolicNodeContainer operator/(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return combine<SymbolicNodeDiv>(a, b);
}

} // namespace SymbolicGraph
