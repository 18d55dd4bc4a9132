#pragma once
// Binned surface-area-heuristic split search of the closest-point hierarchy.
// Candidate planes are the inner bin boundaries of the node box on each axis
// (axes with extent <= 1e-5 are skipped); a triangle crossing a plane counts
// on both sides. Ties go to x, then y, then z, and to the lowest plane.
//
// The splitter holds the triangle boxes, computed once per build, and is
// read-only during a build, so the parallel phase shares it.

#include "spatial/SBVHBox.h"

#include <QVector3D>
#include <QVector>

namespace SBVH {

class SBVHNonLeaf;

struct SBVHSplit
{
    float position = 0.0f;
    int leftCount = 0;
    int rightCount = 0;
    int axis = -1;
};

class SBVHSplitter
{
public:
    struct Candidate
    {
        float cost;
        int plane;
        int axis;
    };

    SBVHSplitter() = default;
    SBVHSplitter(const QVector<QVector3D>& vertices, const QVector<int>& triangleIndices, int binCount,
                 float traversalCost, float triangleCost);

    // lower and upper hold binCount + 1 counters per axis.
    void evaluatePlanes(const SBVHBox& box, const QVector<int>& references, QVector<int> lower[3],
                        QVector<int> upper[3], Candidate& best) const;
    // False when no plane exists or a leaf of cost leafCost is cheaper.
    bool findBestSplit(float leafCost, const SBVHBox& box, const QVector<int>& references, SBVHSplit& out) const;

    QVector<float> positions;
    float triangleCost = 2.0f;
    float traversalCost = 1.0f;
    QVector<SBVHBox> triangleBoxes;
    int binCount = 0;
};

// Sets node->axis and deals the references to the two sides of the best
// plane (a flat triangle in the plane goes left); the child boxes are the
// node box cut at the plane. False, with nothing changed, when the node
// should stay a leaf.
bool splitReferences(SBVHNonLeaf* node, const QVector<int>& references, float leafCost, const SBVHSplitter& splitter,
                     SBVHBox& leftBox, SBVHBox& rightBox, QVector<int>& leftRefs, QVector<int>& rightRefs);

} // namespace SBVH
