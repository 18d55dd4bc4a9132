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

SymbolicNodeContainer operator+(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return SymbolicNodeContainer(new SymbolicNodeAdd(a.node, b.node));
}

SymbolicNodeContainer operator-(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return SymbolicNodeContainer(new SymbolicNodeSub(a.node, b.node));
}

SymbolicNodeContainer operator*(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return SymbolicNodeContainer(new SymbolicNodeMul(a.node, b.node));
}

SymbolicNodeContainer operator/(const SymbolicNodeContainer& a, const SymbolicNodeContainer& b)
{
    return SymbolicNodeContainer(new SymbolicNodeDiv(a.node, b.node));
}

} // namespace SymbolicGraph
