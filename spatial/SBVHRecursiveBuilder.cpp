/*
 * Builds the tree by cutting boxes on the way down and filling in bounds on the way back up.
 * prepareRoot supplies the triangle boxes and the root box, buildNode recurses through
 * splitReferences, and the create and destroy methods keep the node counts in step with what is
 * allocated. A leaf takes its bounds from its triangles and a parent from its finished children,
 * so bounds are complete only once the recursion returns.
 */
#include "spatial/SBVHRecursiveBuilder.h"

#include "spatial/SBVHLeaf.h"
#include "spatial/SBVHNonLeaf.h"

namespace SBVH {

QVector<int> SBVHRecursiveBuilder::prepareRoot(SBVHBox& rootBox)
{
    // Boxes that are already filled are kept rather than computed again.
    if (splitter.triangleBoxes.isEmpty())
        splitter = SBVHSplitter(vertices, triangleIndices, binCount, traversalCost, triangleCost);
    const int triangles = splitter.triangleBoxes.size();
    QVector<int> references(triangles);
    rootBox.reset();
    for (int t = 0; t < triangles; ++t) {
        // The reference is kept even for a triangle left out of the root box, so indices stay
        // aligned with the mesh.
        references[t] = t;
        // A triangle with a non-finite corner can never be the closest; it
        // must not turn the root box (and every split) into NaN.
        if (splitter.triangleBoxes[t].isFinite())
            rootBox.unite(splitter.triangleBoxes[t]);
    }
    return references;
}

SBVHNode* SBVHRecursiveBuilder::build()
{
    SBVHBox rootBox;
    QVector<int> references = prepareRoot(rootBox);
    return buildNode(rootBox, references, 0, maxDepth);
}

SBVHNode* SBVHRecursiveBuilder::buildNode(const SBVHBox& box, QVector<int> references, int depth, int depthLimit)
{
    // The inner node comes first because splitReferences reads its box and writes its axis. If no
    // split follows, it is destroyed while still childless and its count is taken back.
    SBVHNonLeaf* node = createNonLeaf(box);
    if (depth < depthLimit && references.size() > maxLeafSize) {
        const float leafCost = float(references.size()) * triangleCost;
        SBVHBox leftBox, rightBox;
        QVector<int> leftRefs, rightRefs;
        if (splitReferences(node, references, leafCost, splitter, leftBox, rightBox, leftRefs, rightRefs)) {
            references = QVector<int>(); // release before descending
            // Each reference lands on at least one side, so the two children cannot both stay
            // null.
            if (!leftRefs.isEmpty())
                node->child0 = buildNode(leftBox, std::move(leftRefs), depth + 1, depthLimit);
            if (!rightRefs.isEmpty())
                node->child1 = buildNode(rightBox, std::move(rightRefs), depth + 1, depthLimit);
            uniteChildBounds(node);
            return node;
        }
    }
    destroyNonLeaf(node);
    return createLeaf(box, references);
}

SBVHNonLeaf* SBVHRecursiveBuilder::createNonLeaf(const SBVHBox& box)
{
    ++m_nonLeafCount;
    return new SBVHNonLeaf(box);
}

SBVHLeaf* SBVHRecursiveBuilder::createLeaf(const SBVHBox& box, const QVector<int>& references)
{
    ++m_leafCount;
    auto* leaf = new SBVHLeaf(box, references);
    // What the triangles occupy of the box: their boxes clipped to it.
    SBVHBox occupied;
    for (int t : references) {
        const SBVHBox& tb = splitter.triangleBoxes[t];
        if (tb.isFinite())
            occupied.unite(tb);
    }
    if (!occupied.empty)
        occupied = SBVHBox::clipped(occupied, box);
    // Assigned even when empty: this replaces the constructor's default of the whole box and lets
    // isBeyond skip the leaf.
    leaf->bounds = occupied;
    return leaf;
}

void SBVHRecursiveBuilder::uniteChildBounds(SBVHNonLeaf* node)
{
    SBVHBox bounds;
    for (const SBVHNode* child : {node->child0, node->child1})
        if (child && !child->bounds.empty)
            bounds.unite(child->bounds);
    node->bounds = bounds;
}

void SBVHRecursiveBuilder::destroyLeaf(SBVHLeaf* leaf)
{
    --m_leafCount;
    delete leaf;
}

void SBVHRecursiveBuilder::destroyNonLeaf(SBVHNonLeaf* node)
{
    --m_nonLeafCount;
    delete node;
}

} // namespace SBVH
