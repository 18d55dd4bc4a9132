#pragma once
// Turns the progress of a fit into status-bar progress ("Wrapping" with one
// equal share per ICP iteration of the whole run) and every intermediate shape
// into the updated signal.
//
// The text names the level ("Wrapping (subdivision 2 of 3)") and, after a
// colon, the step within it, so that the status line moves while the bar's
// share of a long solve advances slowly: the level's start, each round's
// pairing with the scan, the solve's start and, during the solve, the solver
// iteration being worked on with the solver's count of work steps, at most
// once a second (each change of the line redraws the window; the solver
// results in between move the value and keep the text).
//
// Contract: lives on the thread that runs the fit and is called only there;
// updated is emitted inside onIterationResult, so a receiver on the same thread
// sees it directly. Counters are never reset (one object serves one run).
// Progress goes out through the process-wide notify functions, which are safe
// from any thread.

#include "wrapping/OFNRRCallback.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace Wrapping {

constexpr int kWorkReportMilliseconds = 1000;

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
    // Posts the iteration being worked on with the solver's work count when
    // that count has grown and the text has not changed for
    // kWorkReportMilliseconds: the status line shows the fit at work during a
    // long iteration without being redrawn more often than that needs.
    void onSolverWorking(int solverSteps) override;
    void onFinished() override;

    // The progress value onIterationResult posts for the current counters:
    // the round's share times (cap * rounds before + iterations done) over
    // the cap, in integers. It starts a round at the value the round's start
    // posted and reaches the next round's start at the cap, so that the bar
    // never steps back.
    int progressValue() const;

signals:
    void updated(QVector<QVector3D> vertices, QVector<QVector3D> nodes);

private:
    // "Wrapping (subdivision k of n)"
    QString levelText() const;
    // The level's text with the current ICP round: "...: round i of m"
    QString roundText() const;
    // The round's text with the solver iteration being worked on.
    QString iterationText() const;
    // The bar's share of one round, and the rounds before the current one.
    int roundShare() const;
    int roundsBefore() const;
    // The value at the start of the current ICP round.
    int roundStartValue() const;
    void post(const QString& text, int value);

    QElapsedTimer sinceTextChange;
    QString lastText;
    int lastValue = 0;
    int lastSolverSteps = 0;
    // Set between a solve's end and the next round: the result then posted
    // is the round's closing one.
    bool roundSolved = false;
    int optimizationIterationCount = 0;
    int optimizationIterationIndex = 0;
    int subdivisionCount = 0;
    int subdivisionIndex = 0;
    int icpIterationCount = 0;
    int icpIterationIndex = 0;
    int progressMaximum = 100;
};

} // namespace Wrapping
