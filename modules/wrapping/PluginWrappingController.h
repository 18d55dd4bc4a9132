#pragma once
// The logic of the wrapping page. Keeps what a wrapping needs - the base
// mesh and the scan, the two lists of corresponding points (k-th base-side
// point with k-th scan-side point), the polygon selection of the component
// being wrapped, the polygons the host flagged, the alignment transform and
// the wrapping parameters - fits the optional rigid alignment and scale match
// from the points, builds the part of the base mesh that is wrapped, runs the
// wrapping worker on a thread of its own with every intermediate shape shown
// in the page view, and hands the wrapped positions of the whole base mesh,
// with the transform they were computed under, on through
// sendWrappedVertices.
//
// Typical wiring (done by the page container and the mode controller):
//   selection of the component page -> setSelectedPolygons
//   the shared data's points changed -> updatePointsOnTr(floating, fixed)
//   sendWrappedVertices -> shared data's setVerticesWrapped, lattice page
//   resultDiscarded -> the page where the change was made (the point page)
//   wrappingStarted / wrappingFinish -> lock / unlock of the steps bar
//   setZuveAvailable(false) when base mesh and scan do not overlap
//
// Rules that keep the page honest:
// - a result stays paired with its transform and its points: when the
//   alignment or the points change after a wrapping, the stale result is
//   dropped (with a notice, for new points when the page is next shown) and
//   the unwrapped base mesh goes out with the current transform; the same
//   notice leaves with resultDiscarded, so that the page where the points
//   changed can tell it at once;
// - a new result takes back a shown notice of a discarded one;
// - a failed wrapping shows its message and keeps the previous result;
// - alignments that the points do not determine are refused with a message
//   and the identity is used;
// - a selection or flag list whose size does not match the base mesh, and
//   points that do not lie on their mesh, are refused at this boundary;
// - every enable of the bar is ANDed with setZuveAvailable's flag;
// - points and selections that arrive while a wrapping runs (the steps are
//   locked then) are ignored with a warning;
// - a cancelled wrapping (cancelWrapping) ends without a result and without a
//   message: the previous result is kept and nothing is sent.
//
// Ownership: created without a parent and owned by the page container; owns
// the part mesh; borrows the meshes, the view and the bar. The worker and its
// thread exist only during one wrapping and delete themselves; the controller
// keeps only the run's cancel token, which it cancels on cancelWrapping and
// when it is destroyed. Threads: GUI thread; only the worker runs
// elsewhere and shares no data with it. The worker hands its result over
// through a blocking call into the GUI thread: whoever waits there for a run
// to end must keep processing events.

#include "kit/PluginContextController.h"
#include "mesh/VPointOnTriangle.h"
#include "services/threads/CancelToken.h"
#include "wrapping/WrappingParameters.h"
#include "wrapping/WrappingPart.h"

#include <QMatrix4x4>
#include <QPoint>
#include <QString>
#include <QVector3D>
#include <QVector>

namespace GeometryStack2 {
class GeomStack;
class GeomStackTriangulated;
} // namespace GeometryStack2

namespace VelmPlugin {

class PluginWrappingBar;
class PluginWrappingWidget;

class PluginWrappingController : public PluginContextController
{
    Q_OBJECT

public:
    PluginWrappingController(GeometryStack2::GeomStackTriangulated* basemesh,
                             GeometryStack2::GeomStackTriangulated* scan,
                             const QVector<Velm::VPointOnTriangle>& pointsFloating,
                             const QVector<Velm::VPointOnTriangle>& pointsFixed, const QVector<bool>& flaggedPolygons,
                             PluginWrappingWidget* widget, PluginWrappingBar* bar);
    ~PluginWrappingController() override;

    void resetParameters();
    Wrapping::WrappingParameters parameters() const { return m_parameters; }
    QMatrix4x4 transform() const { return m_transform; }
    // Positions of every base vertex in the base mesh's own frame.
    QVector<QVector3D> verticesWrapped() const { return m_verticesWrapped; }
    // From the start of a wrapping until its thread has ended.
    bool isWrapping() const { return m_running; }
    // Asks a running wrapping to stop (it does within a few steps of whatever
    // loop of its fit runs, or after the one CHOLMOD factorisation under way);
    // the shown mesh changes no more, and the run ends as above, with
    // wrappingFinish once its thread has ended. Does nothing when no wrapping
    // runs.
    void cancelWrapping();
    // The vertices of mesh used by the polygons set in polygonMask. Reached by no flow.
    static QVector<bool> vertexMaskOfPolygons(const GeometryStack2::GeomStack& mesh, const QVector<bool>& polygonMask);

public slots:
    void compute();
    void updatePointsOnTr(QVector<Velm::VPointOnTriangle> newPointsFloating,
                          QVector<Velm::VPointOnTriangle> newPointsFixed);
    void setSelectedPolygons(QVector<bool> isPolygonSelectedNonInverted);
    void setZuveAvailable(bool isAvailable);

signals:
    void sendWrappedVertices(QVector<QVector3D> vertices, QMatrix4x4 transform);
    // The wrapping result was dropped because an input changed; notice says so
    // in the words this page uses. Emitted before the unwrapped base mesh goes out.
    void resultDiscarded(QString notice);
    void requestDataUpdate(); // never emitted
    void wrappingStarted();
    void wrappingFinish();

protected slots:
    void onRigidChecked(bool isChecked);
    void onScaleChecked(bool isChecked);
    void saveWrappingResult(QVector<QVector3D> vertices);
    void updateVerticesAndNodes(QVector<QVector3D> vertices, QVector<QVector3D> nodes);
    void onWrappingFinish();
    void onPresetOpen(QPoint dialogPos);

private:
    void onStartClicked();
    void updateTransform();
    // Step A: the part of the selected polygons and its vertex map.
    void buildPart();
    // The bar and the alignment buttons as the page's state allows.
    void enableControls(bool enabled);
    // Merges part positions into the base mesh and shows them with the markers.
    bool showPartVertices(const QVector<QVector3D>& partVertices, const QVector<QVector3D>& nodes,
                          QVector<QVector3D>* merged);
    void showBaseVertices(const QVector<QVector3D>& vertices);
    // Drops the wrapping result for the base mesh as read, shown at once; answers the
    // notice that tells the user why ("<change>: ... made with the previous <input> ..."),
    // which also leaves with resultDiscarded.
    QString discardResult(const QString& change, const QString& input);
    // Why the points are refused (empty when they are not), kept with a pending notice
    // of a discarded result as the text the page shows when entered.
    void setPointsError(const QString& error);
    void onPageEntered();
    // A new result makes any notice of a discarded one untrue: while the page is shown,
    // its status row keeps only what still stands (why the points or the alignment are
    // refused).
    void showStandingErrors();

    GeometryStack2::GeomStackTriangulated* m_basemesh = nullptr;
    GeometryStack2::GeomStackTriangulated* m_scan = nullptr;
    Wrapping::WrappingPart m_part; // mesh, polygon list and partVertexMap
    QVector<QVector3D> m_verticesWrapped;
    QVector<Velm::VPointOnTriangle> m_pointsFloating;
    QVector<Velm::VPointOnTriangle> m_pointsFloatingOnPart;
    QVector<Velm::VPointOnTriangle> m_pointsFixed;
    QVector<QVector3D> m_pointsFloating3D;
    QVector<QVector3D> m_pointsFixed3D;
    QVector<bool> m_unselectedPolygons;
    QVector<bool> m_flaggedPolygons;
    QVector<bool> m_excludedPolygons;
    QMatrix4x4 m_transform;
    PluginWrappingWidget* m_widget = nullptr;
    PluginWrappingBar* m_bar = nullptr;
    Wrapping::WrappingParameters m_parameters;
    bool m_rigidAlignment = false;
    bool m_matchScale = false;

    bool m_zuveAvailable = true;
    bool m_pointsUsable = true;
    QString m_alignmentRefusal; // why the alignment is refused, empty while it is not
    QString m_pointsError;
    QString m_pointsNotice; // a result discarded for new points, until the page is shown
    // verticesWrapped holds a wrapping result, wrapped under m_resultTransform.
    bool m_hasResult = false;
    QMatrix4x4 m_resultTransform;
    // The running wrapping: what its results are merged with and how it ended.
    bool m_running = false;
    bool m_runCancelled = false;
    Velm::CancelToken m_runCancel; // the running wrapping's, or a fresh one
    bool m_runSucceeded = false;
    QVector<QVector3D> m_runResult; // the whole base mesh, until the run has ended
    QString m_runError;
    QMatrix4x4 m_runTransform;
    QVector<int> m_runVertexMap;
    QVector<Velm::VPointOnTriangle> m_runPointsOnBasemesh;
};

} // namespace VelmPlugin
