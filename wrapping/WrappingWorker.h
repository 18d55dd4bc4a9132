// Runs one wrapping off the GUI thread. The constructor (on the GUI thread)
// copies every input and puts both meshes into the normalised frame; start()
// (on the worker's own thread) runs the whole fit, maps every intermediate and
// the final shape back into the base mesh's own coordinates and hands them out
// through signals.
//
// Ownership: the worker owns its progress callbacks; it has no parent when the
// page moves it to a new thread. Threads: construct on the GUI thread, then
// moveToThread and start once; it is not reused. Nothing is locked: every
// input is a private copy.
//
// Failure: a run that cannot produce a trustworthy shape (bad input, a frame
// that cannot be inverted, non-finite influence weights, a solver failure or a
// non-finite result) emits failed(message) and then finished with an empty
// list; the unchanged or a broken mesh is never handed out as the result.
// finished is emitted exactly once per start().
//
// Cancelling: cancelToken() is the run's stop request. Whoever starts the
// thread keeps a copy (the worker deletes itself at the end) and may cancel it
// from any thread at any time; the fit reads it inside every loop that can run
// long (see WrappingDriver.h) and stops within a few of its steps, no further
// intermediate shape goes out through updated, and the run fails with "The
// wrapping was cancelled.", handing back nothing.
#pragma once

#include "mesh/VPointOnTriangle.h"
#include "services/threads/CancelToken.h"
#include "wrapping/WrappingCallback.h"
#include "wrapping/WrappingCallbackGraphCreation.h"
#include "wrapping/WrappingDriver.h"
#include "wrapping/WrappingParameters.h"

#include <QMatrix4x4>
#include <QObject>
#include <QVector3D>
#include <QVector>

namespace Velm {

class WrappingWorker : public QObject
{
    Q_OBJECT

public:
    WrappingWorker(const QVector<QVector3D>& baseVertices, const QVector<int>& baseTriangles,
                   const QMatrix4x4& baseMatrix, const QVector<QVector3D>& scanVertices,
                   const QVector<QVector3D>& scanNormals, const QMatrix4x4& scanMatrix,
                   const QVector<int>& scanTriangles, const QVector<VPointOnTriangle>& basePoints,
                   const QVector<VPointOnTriangle>& scanPoints, const QVector<char>& exclusionFlags,
                   const Wrapping::WrappingParameters& parameters, float normalisedSize, QObject* parent = nullptr);
    ~WrappingWorker() override;

    // Read these only after finished has been received.
    QString errorMessage() const { return m_error; }
    Wrapping::WrappingStatistics statistics() const { return m_statistics; }
    // The normalising scale times the base matrix; identity when the frame was refused.
    QMatrix4x4 normalisedBaseMatrix() const { return m_baseMatrix; }
    CancelToken cancelToken() const { return m_cancel; }

public slots:
    void start();
    // Empty until the run has finished, and after a failed run.
    QVector<QVector3D> verticesWrapped() const { return m_resultVertices; }

signals:
    void finished(QVector<QVector3D> verticesWrapped);
    void failed(QString message);
    void updated(QVector<QVector3D> vertices, QVector<QVector3D> nodes);

protected slots:
    void onUpdate(QVector<QVector3D> vertices, QVector<QVector3D> nodes);

private:
    QVector<QVector3D> m_baseVertices;
    QVector<int> m_baseTriangles;
    QMatrix4x4 m_baseMatrix;
    QMatrix4x4 m_baseMatrixInverse;
    QVector<QVector3D> m_scanVertices;
    QVector<QVector3D> m_scanNormals;
    QVector<int> m_scanTriangles;
    QMatrix4x4 m_scanMatrix;
    QVector<VPointOnTriangle> m_basePoints;
    QVector<VPointOnTriangle> m_scanPoints;
    QVector<char> m_exclusionFlags;
    Wrapping::WrappingParameters m_parameters;
    Wrapping::WrappingCallback* m_callback = nullptr;
    Wrapping::WrappingCallbackGraphCreation m_graphCallback;
    QVector<QVector3D> m_resultVertices;
    // Set by the constructor when the input cannot be put into one frame.
    QString m_error;
    Wrapping::WrappingStatistics m_statistics;
    CancelToken m_cancel;
};

} // namespace Velm
