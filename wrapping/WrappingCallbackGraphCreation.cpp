/*
 * Turns the build's position, held as level, phase and steps done, into one bar value. The
 * setLevel and begin calls for nodes and weights only store state; the progress calls recompute
 * the value. Call begin first, since it sets the level count that divides the bar.
 */
#include "wrapping/WrappingCallbackGraphCreation.h"

#include "services/progress/ProgressNotify.h"

#include <cmath>

namespace Wrapping {

namespace {
const char kText[] = "Building nodes";
}

void WrappingCallbackGraphCreation::begin(int count)
{
    levelCount = count;
    notifyProgressRange(QString::fromLatin1(kText), 0, progressMaximum);
}

void WrappingCallbackGraphCreation::setLevel(int value)
{
    level = value;
}

void WrappingCallbackGraphCreation::beginNodes(int total)
{
    phase = 0;
    phaseTotal = total;
}

void WrappingCallbackGraphCreation::beginWeights(int total)
{
    phase = 1;
    phaseTotal = total;
}

void WrappingCallbackGraphCreation::nodesProgress(int done)
{
    phaseDone = done;
    reportProgress();
}

void WrappingCallbackGraphCreation::weightsProgress(int done)
{
    phaseDone = done;
    reportProgress();
}

// Nothing to post: a finished node half ends at the value where the weights half starts.
void WrappingCallbackGraphCreation::endNodes() {}
void WrappingCallbackGraphCreation::endWeights() {}

void WrappingCallbackGraphCreation::finish()
{
    notifyProgressFinished();
}

int WrappingCallbackGraphCreation::progressValue() const
{
    // Without levels or without steps there is no share to divide; the value
    // then stays at the start of the share rather than becoming 0/0.
    const float share = levelCount > 0 ? float(progressMaximum) / float(levelCount) : 0.0f;
    const float phaseStart = phase == 1 ? share * 0.5f : 0.0f;
    const float perStep = phaseTotal > 0 ? share * 0.5f / float(phaseTotal) : 0.0f;
    // With 2 levels, level 1, weights at 50 of 200: 25 + 50 + 0.125 * 50 = 81.25, posted as 81.
    const float x = phaseStart + float(level) * share + perStep * float(phaseDone);
    return int(std::lround(x));
}

void WrappingCallbackGraphCreation::reportProgress()
{
    const int value = progressValue();
    // A first value of 0 is not posted, as lastValue starts at 0.
    if (value != lastValue)
        notifyProgressValue(QString::fromLatin1(kText), value);
    lastValue = value;
}

} // namespace Wrapping
