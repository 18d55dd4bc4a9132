#pragma once
// The point-correspondence page's logic: every change of the points (a click,
// a drag, a removal, Reset, loading a file, clearing after a change of the
// base-mesh component) becomes one command on the page's undo stack, and after
// every change, undo and redo both lists leave with sendModifiedPoints (base
// mesh first). Also loading and saving one side's points file, the component
// that limits picking on the base mesh, and the lock while a symmetry
// detection runs. A detection runs on a thread of its own (see
// spatial/VSymmetryPoints.h); cancelSymmetryDetection stops it within a few
// steps of its search, and isDetectingSymmetry tells whether its thread still
// runs, so that the application's shutdown can wait for it.
//
// Ownership: owns the undo stack; borrows the meshes (scene data) and the
// page widget. Threads: GUI thread. Failure: savePoints and loadPoints answer
// an error text for the user (empty on success) and change nothing on
// failure.

#include "kit/PluginContextController.h"
#include "mesh/VPointOnTriangle.h"

#include <QString>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {
class VCommandsController;
}

namespace VelmPlugin {

class PluginPointCorrespondenceWidget;

class PluginPointCorrespondenceController : public PluginContextController
{
    Q_OBJECT

public:
    PluginPointCorrespondenceController(GeometryStack2::GeomStackTriangulated* baseMesh,
                                        GeometryStack2::GeomStackTriangulated* scanMesh,
                                        PluginPointCorrespondenceWidget* widget);
    ~PluginPointCorrespondenceController() override;

    void sendCurrentPoints();
    // On the base mesh (side 0) or the scan (side 1); the origin otherwise.
    QVector3D pointToWorldSpace(Velm::VPointOnTriangle point, int side) const;
    QString savePoints(QString fileName, int side);
    QString loadPoints(QString fileName, int side);

    const Velm::VCommandsController* undoStack() const { return commands; }

    // Whether either side's symmetry detection is still running (its thread
    // has not ended yet).
    bool isDetectingSymmetry() const;
    // Asks both sides' running detections to stop; their results are dropped.
    void cancelSymmetryDetection();

public slots:
    void onModifyPoints(QVector<Velm::VPointOnTriangle> pointsBase, QVector<Velm::VPointOnTriangle> pointsScan);
    void onUndo();
    void onRedo();
    // One flag per base-mesh polygon: the component the points belong to.
    void setSelectedPolygons(QVector<bool> isPolygonSelected);
    bool onHaveSetPoints();
    void clearPoints(int side);
    // Clears both sides and forgets the whole history.
    void fullClearPoints();
    void onSymmDetectStart();
    void onSymmDetectFinish();

signals:
    void sendModifiedPoints(QVector<Velm::VPointOnTriangle> pointsFloating3D,
                            QVector<Velm::VPointOnTriangle> pointsFixed);
    void symmDetectStarted();
    void symmDetectFinished();

private:
    // Emits the widget's modifyPoints with `points` on `side` and the other
    // side's committed list.
    void replaceSide(const QVector<Velm::VPointOnTriangle>& points, int side);

    GeometryStack2::GeomStackTriangulated* baseMesh;
    GeometryStack2::GeomStackTriangulated* scanMesh;
    Velm::VCommandsController* commands = nullptr;
    PluginPointCorrespondenceWidget* widget;
    QVector<bool> triangleMask;
};

} // namespace VelmPlugin
