#include "wrapping/WrappingCallback.h"

#include "services/progress/ProgressNotify.h"

#include <algorithm>

namespace Wrapping {

WrappingCallback::WrappingCallback(QObject* parent) : QObject(parent) {}

void WrappingCallback::setSubdivisionCount(int n)
{
    subdivisionCount = n;
    notifyProgressRange(QStringLiteral("Wrapping"), 0, progressMaximum);
}

void WrappingCallback::setSubdivisionIndex(int k)
{
    subdivisionIndex = k;
    icpIterationIndex = 0;
    // The level's node transforms are fitted rigidly before its first round.
    // The rounds per level are known from the first level's loop on.
    post(levelText() + QStringLiteral(": starting"), icpIterationCount > 0 ? roundStartValue() : lastValue);
}

void WrappingCallback::setIcpIterationCount(int m)
{
    icpIterationCount = m;
}

void WrappingCallback::setIcpIterationIndex(int i)
{
    icpIterationIndex = i;
    roundSolved = false;
    // Each round first pairs the base vertices with their nearest scan points.
    post(roundText() + QStringLiteral(", pairing with the scan"), roundStartValue());
}

void WrappingCallback::setOptimizationIterationCount(int a)
{
    optimizationIterationCount = a;
    optimizationIterationIndex = 0;
    lastSolverSteps = 0;
    post(roundText() + QStringLiteral(", solving (at most %1 iterations)").arg(a), progressValue());
}

int WrappingCallback::roundShare() const
{
    // Zero levels or rounds leave no share to divide.
    const int rounds = subdivisionCount * icpIterationCount;
    return rounds > 0 ? progressMaximum / rounds : 0;
}

int WrappingCallback::roundsBefore() const
{
    return icpIterationCount * subdivisionIndex + icpIterationIndex;
}

int WrappingCallback::roundStartValue() const
{
    return roundShare() * roundsBefore();
}

int WrappingCallback::progressValue() const
{
    const int a = optimizationIterationCount;
    // A zero iteration cap leaves the value at the start of the round
    // instead of 0/0.
    if (a <= 0)
        return roundStartValue();
    // The round's share times the position in iterations, then divided by
    // the cap: exact, so that the round's first iteration gives the value
    // its start posted (share / a in float could fall short and step the bar
    // back), and the next round's start is reached only at the cap. In 64
    // bits: a large cap times the rounds before would overflow an int.
    const qint64 position = qint64(a) * qint64(roundsBefore()) + qint64(optimizationIterationIndex);
    return int(qint64(roundShare()) * position / qint64(a));
}

QString WrappingCallback::levelText() const
{
    return QStringLiteral("Wrapping (subdivision %1 of %2)").arg(subdivisionIndex + 1).arg(subdivisionCount);
}

QString WrappingCallback::roundText() const
{
    return levelText() + QStringLiteral(": round %1 of %2").arg(icpIterationIndex + 1).arg(icpIterationCount);
}

QString WrappingCallback::iterationText() const
{
    // The iteration after the ones reported so far, within the solve's cap.
    const int a = std::max(optimizationIterationCount, 1);
    const int current = std::min(optimizationIterationIndex + 1, a);
    return roundText() + QStringLiteral(", iteration %1 of at most %2").arg(current).arg(a);
}

void WrappingCallback::post(const QString& text, int value)
{
    notifyProgressValue(text, value);
    if (text != lastText)
        sinceTextChange.start();
    lastText = text;
    lastValue = value;
}

void WrappingCallback::onSolverWorking(int solverSteps)
{
    if (roundSolved || solverSteps <= lastSolverSteps)
        return; // nothing new to show
    if (sinceTextChange.isValid() && sinceTextChange.elapsed() < kWorkReportMilliseconds)
        return; // the line changed a moment ago
    lastSolverSteps = solverSteps;
    post(iterationText() + QStringLiteral(", solver step %1").arg(solverSteps), lastValue);
}

void WrappingCallback::onIterationResult(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes)
{
    // The value moves with every iteration; the text keeps the solve's last
    // step, so that the line is not redrawn for each of many short iterations.
    const int value = progressValue();
    ++optimizationIterationIndex;
    post(roundSolved ? roundText() + QStringLiteral(" done") : lastText, value);
    emit updated(vertices, nodes);
}

void WrappingCallback::onSubdivisionResult(const QVector<QVector3D>&, const QVector<QVector3D>&) {}

void WrappingCallback::onIcpIterationFinished()
{
    roundSolved = true;
}

void WrappingCallback::onFinished()
{
    notifyProgressFinished();
}

} // namespace Wrapping
