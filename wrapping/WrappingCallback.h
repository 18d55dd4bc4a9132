#pragma once
// Turns the progress of a fit into status-bar progress ("Wrapping" with one
// equal share per ICP iteration of the whole run) and every intermediate shape
// into the updated signal.
//
// Contract: lives on the thread that runs the fit and is called only there;
// updated is emitted inside onIterationResult, so a receiver on the same thread
// sees it directly. Counters are never reset (one object serves one run).
// Progress goes out through the process-wide notify functions, which are safe
// from any thread. Never cancels.

#include "wrapping/OFNRRCallback.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace Wrapping {

class WrappingCallback : public QObject, public OFNRRCallback
{
    Q_OBJECT

public:
    explicit WrappingCallback(QObject* parent = nullptr);

    void onIterationResult(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes) override;
    void onSubdivisionResult(const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes) override;
    void setSubdivisionCount(int n) override;
    void setSubdivisionIndex(int k) override;
    void setIcpIterationCount(int m) override;
    void setIcpIterationIndex(int i) override;
    void setOptimizationIterationCount(int a) override;
    void onIcpIterationFinished() override;
    // Posts the last progress report again once half a second has passed
    // since it: the status line shows the fit at work during a long iteration.
    void onSolverWorking() override;
    void onFinished() override;

    // The progress value onIterationResult posts for the current counters.
    int progressValue() const;

signals:
    void updated(QVector<QVector3D> vertices, QVector<QVector3D> nodes);

private:
    QString progressText() const;
    void post(const QString& text, int value);

    QElapsedTimer sinceLastPost;
    QString lastText;
    int lastValue = 0;
    int optimizationIterationCount = 0;
    int optimizationIterationIndex = 0;
    int subdivisionCount = 0;
    int subdivisionIndex = 0;
    int icpIterationCount = 0;
    int icpIterationIndex = 0;
    int progressMaximum = 100;
};

} // namespace Wrapping
