#pragma once
// Forwards the node-sampling phase of one graph level to the graph-creation
// callback (start -> beginNodes, progress -> nodesProgress, finish -> endNodes).
//
// Contract: does not own the callback, which must outlive the adapter; the
// callback must not be null. Same thread as the work.

#include "wrapping/AbstractNotifier.h"
#include "wrapping/DeformationGraphCreatorUpdateCallback.h"

namespace DeformationGraphRoutine {

class DGC2NodeNotifier : public Notifier::AbstractNotifier
{
public:
    explicit DGC2NodeNotifier(DeformationGraphCreatorUpdateCallback* callback) : callback(callback) {}
    virtual ~DGC2NodeNotifier() = default;

    void start(int total) override { callback->beginNodes(total); }
    void progress(int done) override { callback->nodesProgress(done); }
    void finish() override { callback->endNodes(); }

private:
    DeformationGraphCreatorUpdateCallback* callback;
};

} // namespace DeformationGraphRoutine
