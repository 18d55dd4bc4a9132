#pragma once
// What a closest-point hierarchy is built from and how: the mesh arrays
// (implicitly shared, three vertex indices per triangle, an incomplete last
// triple ignored), the surface-area-heuristic costs, the depth and leaf
// limits, the bin count of the split search and the number of threads of the
// parallel build. The splitter is filled by the first build.

#include "spatial/SBVHSplitter.h"

#include <QVector3D>
#include <QVector>

namespace SBVH {

struct SBVHBuildSettings
{
    QVector<QVector3D> vertices;
    QVector<int> triangleIndices;
    float traversalCost = 1.0f;
    float triangleCost = 2.0f;
    int maxDepth = 32;
    int binCount = 16;
    int maxLeafSize = 8;
    int threadCount = 1;
    SBVHSplitter splitter;
};

} // namespace SBVH
