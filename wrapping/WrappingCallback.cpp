#include "wrapping/WrappingCallback.h"

#include "services/progress/ProgressNotify.h"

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
}
void WrappingCallback::setIcpIterationCount(int m)
{
    icpIterationCount = m;
}
void WrappingCallback::setIcpIterationIndex(int i)
{
    icpIterationIndex = i;
}

void WrappingCallback::setOptimizationIterationCount(int a)
{
    optimizationIterationCount = a;
    optimizationIterationIndex = 0;
}

int WrappingCallback::progressValue() const
{
    const int n = subdivisionCount;
    const int m = icpIterationCount;
    const int a = optimizationIterationCount;
    const int c = optimizationIterationIndex;
    // Zero levels or iterations leave no share to divide; a zero iteration cap
    // leaves the value at the start of the ICP iteration instead of 0/0.
    const int step = n * m > 0 ? progressMaximum / (n * m) : 0;
    const int iterationsBefore = m * subdivisionIndex + icpIterationIndex;
    if (a <= 0)
        return step * iterationsBefore;
    // In 64 bits: a large iteration cap times the iterations done so far
    // would overflow an int.
    const qint64 position = qint64(a) * qint64(iterationsBefore) + qint64(c);
    return int(float(step) / float(a) * float(position));
}

QString WrappingCallback::progressText() const
{
    return QStringLiteral("Wrapping (subdivision %1 of %2)").arg(subdivisionIndex + 1).arg(subdivisionCount);
}

void WrappingCallback::post(const QString& text, int value)
{
    notifyProgressValue(text, value);
    lastText = text;
    lastValue = value;
    sinceLastPost.start();
}

void WrappingCallback::onSolverWorking()
{
    if (sinceLastPost.isValid() && sinceLastPost.elapsed() >= 500)
        post(lastText, lastValue);
}

void WrappingCallback::onIterationResult(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes)
{
    post(progressText(), progressValue());
    ++optimizationIterationIndex;
    emit updated(vertices, nodes);
}

void WrappingCallback::onSubdivisionResult(const QVector<QVector3D>&, const QVector<QVector3D>&) {}
void WrappingCallback::onIcpIterationFinished() {}

void WrappingCallback::onFinished()
{
    notifyProgressFinished();
}

} // namespace Wrapping
