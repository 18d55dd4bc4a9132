/*
 * Finds the cheapest binned plane for a node and deals the node's triangles to its two sides. The
 * constructor computes triangle boxes and plane fractions once. For each node, findBestSplit lets
 * evaluatePlanes fill the counters and weighs the winner against the leaf cost, and
 * splitReferences carries out an accepted cut. The counters become running sums, so an axis needs
 * one pass over the references however many planes are tried.
 */
#include "spatial/SBVHSplitter.h"

#include "spatial/SBVHNonLeaf.h"

#include <cfloat>
#include <cmath>

namespace SBVH {

namespace {

// Bin of a bound already known to lie at or after the box start; a bound at
// the box end lands in the extra counter binCount. Rounding never leaves the
// counters.
inline int binOf(float offsetTimesScale, int binCount)
{
    // The negated test also sends NaN to bin 0. Together with the upper limit it keeps the cast to
    // int in range.
    if (!(offsetTimesScale > 0.0f))
        return 0;
    if (offsetTimesScale >= float(binCount))
        return binCount;
    return int(offsetTimesScale);
}

} // namespace

SBVHSplitter::SBVHSplitter(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices, int binCount,
                           float traversalCost, float triangleCost)
    : triangleCost(triangleCost), traversalCost(traversalCost), binCount(binCount)
{
    // Plane positions as fractions of the extent: 4 bins give 0, 0.25, 0.5 and 0.75. Index 0 is
    // the start of the box itself, so candidates begin at 1.
    positions.resize(binCount);
    for (int i = 0; i < binCount; ++i)
        positions[i] = float(i) / float(binCount);
    const int triangles = triangleIndices.size() / 3;
    triangleBoxes.resize(triangles);
    const int* c = triangleIndices.constData();
    for (int t = 0; t < triangles; ++t)
        triangleBoxes[t] = SBVHBox(vertices[c[3 * t]], vertices[c[3 * t + 1]], vertices[c[3 * t + 2]]);
}

void SBVHSplitter::evaluatePlanes(const SBVHBox& box, const QVector<int>& references, QVector<int> lower[3],
                                  QVector<int> upper[3], Candidate& best) const
{
    const float e[3] = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
    const float halfArea = e[1] * e[0] + (e[2] * e[1] + e[2] * e[0]);
    const int count = references.size();
    const SBVHBox* boxes = triangleBoxes.constData();
    for (int i = 0; i < 3; ++i) {
        // Also skips NaN extents.
        if (!(std::fabs(e[i]) > 1e-5f))
            continue;
        const float other0 = e[(i + 1) % 3], other1 = e[(i + 2) % 3];
        const float product = other0 * other1;
        const float sum = other0 + other1;
        const float scale = float(binCount) / e[i];
        int* lo = lower[i].data();
        int* up = upper[i].data();
        for (int reference : references) {
            const SBVHBox& tb = boxes[reference];
            // A triangle that starts before the box or ends beyond it is not counted at that end,
            // and so stays on that side for every plane.
            if (tb.min[i] >= box.min[i])
                ++lo[binOf((tb.min[i] - box.min[i]) * scale, binCount)];
            if (tb.max[i] <= box.max[i])
                ++up[binOf((tb.max[i] - box.min[i]) * scale, binCount)];
        }
        // Bounds exactly at the box end belong to the last bin, so the extra counter is folded in
        // before summing.
        lo[binCount - 1] += lo[binCount];
        up[binCount - 1] += up[binCount];
        for (int t = binCount - 2; t >= 0; --t)
            lo[t] += lo[t + 1];
        // lo[j] now counts triangles starting at or after plane j, and up[j - 1] those ending
        // before it. In a box from 0 to 8 with 4 bins, ranges 0..2, 1..5 and 6..8 give lo[2] = 1
        // and up[1] = 1 for the plane at 4, so both sides hold 2 and the crossing triangle is
        // counted twice.
        for (int j = 1; j < binCount; ++j) {
            up[j] += up[j - 1];
            const int leftCount = count - lo[j];
            const int rightCount = count - up[j - 1];
            // Half the surface area of each child box. A 4 x 2 x 1 box cut midway along x has
            // product 2 and sum 3, so left is 2 * 3 + 2 = 8, and right is 14 + 2 - 8 = 8.
            const float left = positions[j] * e[i] * sum + product;
            const float right = (halfArea + product) - left;
            const float cost = left * float(leftCount) + right * float(rightCount);
            if (best.cost > cost)
                best = {cost, j, i};
        }
    }
}

bool SBVHSplitter::findBestSplit(float leafCost, const SBVHBox& box, const QVector<int>& references,
                                 SBVHSplit& out) const
{
    Candidate best{FLT_MAX, -1, -1};
    QVector<int> lower[3], upper[3];
    for (int i = 0; i < 3; ++i) {
        // The counters must start at zero because evaluatePlanes only adds to them; their summed
        // form is read again below for the side counts.
        lower[i].fill(0, binCount + 1);
        upper[i].fill(0, binCount + 1);
    }
    evaluatePlanes(box, references, lower, upper, best);
    if (best.axis == -1)
        return false;
    const int axis = best.axis;
    const float e[3] = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
    out.axis = axis;
    out.position = e[axis] * positions[best.plane] + box.min[axis];
    // Dividing by the node's half area weights each side's count by its relative size. Half areas
    // of 8 and 8 in a node of 14, with 3 and 2 triangles, give a cost of 40; with triangleCost 2
    // and traversalCost 1 that is about 6.7, which beats a leaf cost of 10.
    const float halfArea = e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
    // Only a greater value refuses: a NaN cost (a box flat in two axes) splits.
    if (triangleCost * best.cost / halfArea + traversalCost > leafCost)
        return false;
    // Used as reserve sizes, not exact counts: a triangle ending on the plane is counted on the
    // right here but dealt to the left.
    out.leftCount = references.size() - lower[axis][best.plane];
    out.rightCount = references.size() - upper[axis][best.plane - 1];
    return true;
}

bool splitReferences(SBVHNonLeaf* node, const QVector<int>& references, float leafCost, const SBVHSplitter& splitter,
                     SBVHBox& leftBox, SBVHBox& rightBox, QVector<int>& leftRefs, QVector<int>& rightRefs)
{
    SBVHSplit split;
    if (!splitter.findBestSplit(leafCost, node->box, references, split))
        return false;
    const int axis = split.axis;
    const float position = split.position;
    // Written only after the split is accepted, so a refusal leaves the node unchanged.
    node->axis = axis;
    leftRefs.reserve(split.leftCount);
    rightRefs.reserve(split.rightCount);
    const SBVHBox* boxes = splitter.triangleBoxes.constData();
    for (int reference : references) {
        const SBVHBox& tb = boxes[reference];
        if (position >= tb.max[axis]) {
            leftRefs.append(reference);
        } else if (tb.min[axis] >= position) {
            rightRefs.append(reference);
        } else {
            // Crossing triangles go to both sides. A NaN bound fails both tests above and also
            // lands here, so no reference is lost.
            leftRefs.append(reference);
            rightRefs.append(reference);
        }
    }
    leftBox = node->box;
    leftBox.max[axis] = position;
    rightBox = node->box;
    rightBox.min[axis] = position;
    return true;
}

} // namespace SBVH
