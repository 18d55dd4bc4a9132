#pragma once
// Observer of the deformation-graph construction: levels, then per level a
// node-sampling phase and an influence-weight phase, each with its own total.
//
// Contract: called on the thread that builds the graph, in the order begin,
// (setLevel, beginNodes, nodesProgress..., endNodes, beginWeights,
// weightsProgress..., endWeights) per level, finish. The builder does not own
// the callback and never deletes it through this interface. It only hears:
// the construction is stopped through the run's Velm::CancelToken.

namespace DeformationGraphRoutine {

class DeformationGraphCreatorUpdateCallback
{
public:
    virtual void begin(int levelCount) = 0;
    virtual void setLevel(int level) = 0;
    virtual void beginNodes(int total) = 0;
    virtual void nodesProgress(int done) = 0;
    virtual void endNodes() = 0;
    virtual void beginWeights(int total) = 0;
    virtual void weightsProgress(int done) = 0;
    virtual void endWeights() = 0;
    virtual void finish() = 0;

protected:
    ~DeformationGraphCreatorUpdateCallback() = default;
};

} // namespace DeformationGraphRoutine
