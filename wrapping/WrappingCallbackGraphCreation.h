#pragma once
// Reports the deformation-graph construction as the status-bar progress
// "Building nodes": each level owns an equal share of the bar, its first half
// for the node sampling and its second half for the influence weights. A value
// is posted only when it differs from the last one.
//
// Contract: called on the thread that builds the graph; progress goes out
// through the process-wide notify functions. Counters are never reset (one
// object serves one run).

#include "wrapping/DeformationGraphCreatorUpdateCallback.h"

namespace Wrapping {

class WrappingCallbackGraphCreation : public DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback
{
public:
    WrappingCallbackGraphCreation() = default;
    virtual ~WrappingCallbackGraphCreation() = default;

    void begin(int levelCount) override;
    void setLevel(int level) override;
    void beginNodes(int total) override;
    void nodesProgress(int done) override;
    void endNodes() override;
    void beginWeights(int total) override;
    void weightsProgress(int done) override;
    void endWeights() override;
    void finish() override;

    // Posts the value of the current state when it changed.
    void reportProgress();
    // The value reportProgress computes for the current state.
    int progressValue() const;

private:
    int phase = 0;
    int levelCount = 0;
    int level = 0;
    int phaseTotal = 0;
    int phaseDone = 0;
    int progressMaximum = 100;
    int lastValue = 0;
};

} // namespace Wrapping
