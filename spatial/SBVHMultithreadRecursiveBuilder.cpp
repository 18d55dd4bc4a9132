#include "spatial/SBVHMultithreadRecursiveBuilder.h"

#include "spatial/SBVHLeaf.h"
#include "spatial/SBVHNonLeaf.h"

#include <algorithm>

namespace SBVH {

void SBVHMultithreadRecursiveBuilder::refreshBounds(SBVHNode* node, int depth, int serialDepth)
{
    auto* inner = dynamic_cast<SBVHNonLeaf*>(node);
    if (!inner || depth >= serialDepth)
        return;
    for (SBVHNode* child : {inner->child0, inner->child1})
        if (child)
            refreshBounds(child, depth + 1, serialDepth);
    uniteChildBounds(inner);
}

SBVHNode* SBVHMultithreadRecursiveBuilder::build()
{
    SBVHBox rootBox;
    QVector<int> references = prepareRoot(rootBox);

    int serialDepth = -1;
    for (int t = threadCount; t > 0; t >>= 1)
        ++serialDepth;
    SBVHNode* root = buildNode(rootBox, references, 0, serialDepth);
    references = QVector<int>();

    // Every leaf of the serial phase is rebuilt, a lone root leaf included:
    // with one thread that leaf is the whole mesh and must not stay a leaf.
    QVector<SBVHLeafLink> links;
    root->collectLeaves(links, nullptr);
    // Which parent slot each leaf occupies is fixed before the loop, so that
    // no work item reads a slot a sibling is writing.
    QVector<SBVHNode**> parentSlots(links.size(), nullptr);
    for (int i = 0; i < links.size(); ++i) {
        SBVHNonLeaf* parent = links[i].parent;
        if (parent)
            parentSlots[i] = parent->child0 == links[i].leaf ? &parent->child0 : &parent->child1;
        else
            parentSlots[i] = &root;
    }
    const int depth = std::max(serialDepth, 0);
    const int linkCount = links.size();
#pragma omp parallel for schedule(static) num_threads(std::max(threadCount, 1))
    for (int i = 0; i < linkCount; ++i) {
        SBVHLeaf* leaf = links[i].leaf;
        SBVHNode* sub = buildNode(leaf->box, leaf->triangles, depth, maxDepth);
        destroyLeaf(leaf);
        *parentSlots[i] = sub;
    }
    refreshBounds(root, 0, serialDepth);
    return root;
}

} // namespace SBVH
