#pragma once
// A node sampler of the embedded deformation graph: builds one graph level
// (node positions, the influencing nodes and weights of every vertex, the node
// links) from one sampling radius.
//
// Contract: create replaces all four outputs. The node phase is reported on
// nodeNotifier, then the weight phase on weightNotifier; either may be null.
// cancel is read inside the sampler's long loops: once it reads
// true the sampler returns at once, starts no further phase, and what it
// returns is not to be used. A sampler keeps nothing of the levels it builds
// and is used by one thread at a time.

#include "mesh/VCompressedRows.h"
#include "services/threads/CancelToken.h"

#include <QVector3D>
#include <QVector>

namespace Notifier {
class AbstractNotifier;
}

namespace DeformationGraphRoutine {

class NodesCreator
{
public:
    virtual ~NodesCreator() = default;

    virtual void create(float radius, QVector<QVector3D>& nodePositions, Velm::VCompressedRows<int>& vertexNodes,
                        Velm::VCompressedRows<float>& vertexWeights, Velm::VCompressedRows<int>& nodeGraph,
                        Notifier::AbstractNotifier* nodeNotifier, Notifier::AbstractNotifier* weightNotifier,
                        const Velm::CancelToken& cancel) = 0;
};

} // namespace DeformationGraphRoutine
