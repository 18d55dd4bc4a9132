#pragma once
// Runs one lattice deformation (computeLatticeDeformation, no tree handed in)
// over copies of its three arrays and hands the moved points back through
// finished, one entry per point in the order of the points.
//
// Made without a parent on the GUI thread. The lattice page runs it on a
// thread of its own (startLatticeWorkerThread); the save path calls start()
// directly on the GUI thread, so the result is delivered before start()
// returns. One run per worker. No failure: see computeLatticeDeformation.
// cancelToken() is the run's stop request: whoever starts the thread keeps a
// copy (the worker deletes itself at the end) and may cancel it from any
// thread; the run then ends within a point with a result that is not to be
// used.

#include "services/threads/CancelToken.h"

#include <QObject>
#include <QVector3D>
#include <QVector>

namespace VelmPlugin {

class LatticeWorker : public QObject
{
    Q_OBJECT

public:
    LatticeWorker(const QVector<QVector3D>& points, const QVector<QVector3D>& referenceOriginal,
                  const QVector<QVector3D>& referenceDeformed, int neighbourCount, QObject* parent = nullptr);

    Velm::CancelToken cancelToken() const { return cancelRequest; }

public slots:
    void start();

signals:
    void finished(QVector<QVector3D> verticesAfterLattice);

private:
    QVector<QVector3D> points;
    QVector<QVector3D> referenceOriginal;
    QVector<QVector3D> referenceDeformed;
    int neighbourCount;
    Velm::CancelToken cancelRequest;
};

} // namespace VelmPlugin
