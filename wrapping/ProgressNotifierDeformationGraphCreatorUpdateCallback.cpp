/*
 * Turns the step counts of the graph construction into bar values and hands them to the notify
 * functions. begin and setLevel choose the level's share of the bar, beginNodes or beginWeights
 * sets the step total, and the progress calls then interpolate within their half of the share
 * through post. Both phases use the same phaseTotal and lastValue, so a phase's begin call must
 * come before its progress calls.
 */
#include "wrapping/ProgressNotifierDeformationGraphCreatorUpdateCallback.h"

#include "services/progress/ProgressNotify.h"

namespace Wrapping {

namespace {

// position counts levels from 0 and may be fractional: with 4 levels, position 1.5 gives 0.25 *
// 1.5 * 100 = 37.5, truncated to 37.
int levelPercent(int levelCount, double position)
{
    if (levelCount <= 0)
        return 0;
    return int(1.0 / levelCount * position * 100.0);
}

} // namespace

void ProgressNotifierDeformationGraphCreatorUpdateCallback::begin(int count)
{
    levelCount = count;
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::setLevel(int value)
{
    level = value;
}

int ProgressNotifierDeformationGraphCreatorUpdateCallback::levelStartPercent() const
{
    return levelPercent(levelCount, level);
}

int ProgressNotifierDeformationGraphCreatorUpdateCallback::levelMiddlePercent() const
{
    return levelPercent(levelCount, level + 0.5);
}

int ProgressNotifierDeformationGraphCreatorUpdateCallback::levelEndPercent() const
{
    return levelPercent(levelCount, level + 1);
}

QString ProgressNotifierDeformationGraphCreatorUpdateCallback::nodesText() const
{
    return QStringLiteral("Initialize subdivision nodes %1 / %2 ...").arg(level + 1).arg(levelCount);
}

QString ProgressNotifierDeformationGraphCreatorUpdateCallback::weightsText() const
{
    return QStringLiteral("Initialize subdivision weights %1 / %2 ...").arg(level + 1).arg(levelCount);
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::post(const QString& text, int from, int to, int done)
{
    // From 25 to 37 with 8 steps, done 4 gives 12 / 8 * 4 + 25 = 31. done is not clamped, so a
    // value above phaseTotal runs past to.
    const int value = phaseTotal > 0 ? int(float(to - from) / float(phaseTotal) * float(done) + float(from)) : from;
    if (value != lastValue) {
        notifyProgressValue(text, value);
        lastValue = value;
    }
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::beginNodes(int total)
{
    phaseTotal = total;
    notifyProgressRange(nodesText(), 0, 100);
    // On level 0 the first steps that still truncate to 0 post nothing; on a later level the first
    // step normally posts the level's start.
    lastValue = 0;
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::nodesProgress(int done)
{
    post(nodesText(), levelStartPercent(), levelMiddlePercent(), done);
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::endNodes()
{
    // Bypasses post and leaves lastValue alone; beginWeights sets lastValue to this same
    // percentage.
    notifyProgressValue(nodesText(), levelMiddlePercent());
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::beginWeights(int total)
{
    phaseTotal = total;
    notifyProgressRange(weightsText(), 0, 100);
    lastValue = levelMiddlePercent();
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::weightsProgress(int done)
{
    post(weightsText(), levelMiddlePercent(), levelEndPercent(), done);
}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::endWeights() {}

void ProgressNotifierDeformationGraphCreatorUpdateCallback::finish()
{
    notifyProgressFinished();
}

} // namespace Wrapping
