#pragma once
// Serial top-down build of the closest-point hierarchy: each node takes the
// best binned SAH plane unless it is at the depth limit, holds at most
// maxLeafSize triangles, or is cheaper as a leaf. The node step is shared
// with SBVH::SBVHMultithreadRecursiveBuilder, so its counts are atomic.

#include "spatial/SBVHBuilder.h"

#include <atomic>

namespace SBVH {

class SBVHLeaf;
class SBVHNonLeaf;

class SBVHRecursiveBuilder : public SBVHBuilder
{
public:
    using SBVHBuilder::SBVHBuilder;

    SBVHNode* build() override;
    int leafCount() const override { return m_leafCount.load(); }
    int nonLeafCount() const override { return m_nonLeafCount.load(); }

    virtual SBVHNode* buildNode(const SBVHBox& box, QVector<int> references, int depth, int depthLimit);
    virtual SBVHNonLeaf* createNonLeaf(const SBVHBox& box);
    virtual SBVHLeaf* createLeaf(const SBVHBox& box, const QVector<int>& references);
    virtual void destroyLeaf(SBVHLeaf* leaf);
    virtual void destroyNonLeaf(SBVHNonLeaf* node);

protected:
    // A node's bounds: the union of its children's.
    static void uniteChildBounds(SBVHNonLeaf* node);
    // Fills the splitter when needed and answers every triangle with the box
    // around the finite ones.
    QVector<int> prepareRoot(SBVHBox& rootBox);

private:
    std::atomic<int> m_leafCount{0};
    std::atomic<int> m_nonLeafCount{0};
};

} // namespace SBVH
