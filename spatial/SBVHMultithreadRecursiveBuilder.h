#pragma once
// Parallel build of the closest-point hierarchy: the top floor(log2(threads))
// levels are built serially, then every leaf they left is rebuilt in an
// OpenMP loop of threadCount threads. The result has the shape of the serial
// build whatever the thread count, one thread included.

#include "spatial/SBVHRecursiveBuilder.h"

namespace SBVH {

class SBVHMultithreadRecursiveBuilder : public SBVHRecursiveBuilder
{
public:
    using SBVHRecursiveBuilder::SBVHRecursiveBuilder;

    SBVHNode* build() override;

private:
    // The serial levels were finished before their leaves were rebuilt.
    static void refreshBounds(SBVHNode* node, int depth, int serialDepth);
};

} // namespace SBVH
