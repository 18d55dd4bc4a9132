#pragma once
// Forwards the influence-weight phase of one graph level to the graph-creation
// callback (start -> beginWeights, progress -> weightsProgress,
// finish -> endWeights).
//
// Contract: does not own the callback, which must outlive the adapter; the
// callback must not be null. Same thread as the work.

#include "wrapping/AbstractNotifier.h"
#include "wrapping/DeformationGraphCreatorUpdateCallback.h"

namespace DeformationGraphRoutine {

class DGC2WeightNotifier : public Notifier::AbstractNotifier
{
public:
    explicit DGC2WeightNotifier(DeformationGraphCreatorUpdateCallback* callback) : callback(callback) {}
    virtual ~DGC2WeightNotifier() = default;

    void start(int total) override { callback->beginWeights(total); }
    void progress(int done) override { callback->weightsProgress(done); }
    void finish() override { callback->endWeights(); }

private:
    DeformationGraphCreatorUpdateCallback* callback;
};

} // namespace DeformationGraphRoutine
