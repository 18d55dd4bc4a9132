#pragma once
// Interface of the closest-point hierarchy builders: build() returns the
// root (owned by the caller, normally SBVH::SBVHTree), after which the live
// leaf and inner-node counts can be read. A builder keeps a copy of the build
// settings; the splitter is made by the first build and reused by later ones.

#include "spatial/SBVHBuildSettings.h"

namespace SBVH {

class SBVHNode;

class SBVHBuilder
{
public:
    explicit SBVHBuilder(const SBVHBuildSettings& settings)
        : vertices(settings.vertices), triangleIndices(settings.triangleIndices), traversalCost(settings.traversalCost),
          triangleCost(settings.triangleCost), maxDepth(settings.maxDepth), binCount(settings.binCount),
          maxLeafSize(settings.maxLeafSize), threadCount(settings.threadCount), splitter(settings.splitter)
    {}
    virtual ~SBVHBuilder() = default;

    virtual SBVHNode* build() = 0;
    virtual int leafCount() const = 0;
    virtual int nonLeafCount() const = 0;

    QVector<QVector3D> vertices;
    QVector<int> triangleIndices;
    float traversalCost;
    float triangleCost;
    int maxDepth;
    int binCount;
    int maxLeafSize;
    int threadCount;
    SBVHSplitter splitter;
};

} // namespace SBVH
