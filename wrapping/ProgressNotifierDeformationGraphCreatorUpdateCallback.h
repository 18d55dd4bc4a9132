#pragma once
// Reports the deformation-graph construction on the status bar with a text
// per phase and level ("Initialize subdivision nodes 2 / 4 ..."): each level
// owns an equal share of a 0..100 bar, its first half for the node sampling
// and its second half for the influence weights. A value is posted only when
// it changed. No flow of the application constructs it; the wrapping reports
// through WrappingCallbackGraphCreation.
//
// Contract: called on the thread that builds the graph; progress goes out
// through the process-wide notify functions. A phase without steps or a run
// without levels posts the phase's start instead of dividing by zero.

#include "wrapping/DeformationGraphCreatorUpdateCallback.h"

#include <QString>

namespace Wrapping {

class ProgressNotifierDeformationGraphCreatorUpdateCallback
    : public DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback
{
public:
    ProgressNotifierDeformationGraphCreatorUpdateCallback() = default;
    virtual ~ProgressNotifierDeformationGraphCreatorUpdateCallback() = default;

    void begin(int levelCount) override;
    void setLevel(int level) override;
    void beginNodes(int total) override;
    void nodesProgress(int done) override;
    void endNodes() override;
    void beginWeights(int total) override;
    void weightsProgress(int done) override;
    void endWeights() override;
    void finish() override;

    // Shares of the current level in percent, truncated.
    int levelStartPercent() const;
    int levelMiddlePercent() const;
    int levelEndPercent() const;

private:
    QString nodesText() const;
    QString weightsText() const;
    void post(const QString& text, int from, int to, int done);

    int levelCount = 0;
    int level = 0;
    int phaseTotal = 0;
    int lastValue = 0;
};

} // namespace Wrapping
