/*
 * Turns points, a polygon selection and two alignment switches into a wrapping run, and its
 * outcome into the stored positions of the base mesh. compute() copies what the run depends on
 * into the m_run* members; the worker's handlers write their outcome only there, and
 * onWrappingFinish() decides whether it becomes m_verticesWrapped. While m_running is set, new
 * points and selections are turned away and the controls stay locked. The alignment can still be
 * refitted then, so the run's transform is compared with the current one at the end. Shapes reach
 * the view through showPartVertices() for part positions and showBaseVertices() for whole meshes.
 */
#include "modules/wrapping/PluginWrappingController.h"

#include "mesh/GeomStackTriangulated.h"
#include "mesh/IndexUtils.h"
#include "mesh/MaskUtils.h"
#include "modules/wrapping/PluginWrappingBar.h"
#include "modules/wrapping/PluginWrappingSettingsDialog2.h"
#include "modules/wrapping/PluginWrappingWidget.h"
#include "modules/wrapping/WrappingAlignment.h"
#include "services/uiscale/UiScale.h"
#include "wrapping/WrappingRequest.h"
#include "wrapping/WrappingWorker.h"
#include "wrapping/WrappingWorkerThread.h"

#include <QMessageBox>
#include <QMetaType>
#include <QStringList>

#include <utility>

namespace VelmPlugin {

// Both meshes must exist, as basemesh is read in the initialiser list. m_excludedPolygons is
// copied from m_flaggedPolygons, which relies on the flags being declared first in the class. The
// given points are stored as they come; their 3D positions stay empty until updatePointsOnTr() has
// accepted a list.
PluginWrappingController::PluginWrappingController(GeometryStack2::GeomStackTriangulated* basemesh,
                                                   GeometryStack2::GeomStackTriangulated* scan,
                                                   const QVector<Velm::VPointOnTriangle>& pointsFloating,
                                                   const QVector<Velm::VPointOnTriangle>& pointsFixed,
                                                   const QVector<bool>& flaggedPolygons, PluginWrappingWidget* widget,
                                                   PluginWrappingBar* bar)
    : m_basemesh(basemesh), m_scan(scan), m_verticesWrapped(basemesh->vertices), m_pointsFloating(pointsFloating),
      m_pointsFixed(pointsFixed),
      m_flaggedPolygons(Wrapping::polygonFlagsOf(*basemesh, flaggedPolygons, "Wrapping page")),
      m_excludedPolygons(m_flaggedPolygons), m_widget(widget), m_bar(bar)
{
    // Qt needs the type registered under this name to carry it as an argument through queued
    // connections between threads.
    qRegisterMetaType<QVector<QVector3D>>("QVector<QVector3D>");
    resetParameters();
    connect(m_widget, &PluginWrappingWidget::computeClicked, this, &PluginWrappingController::onStartClicked);
    connect(m_widget, &PluginWrappingWidget::openPresetDialog, this, &PluginWrappingController::onPresetOpen);
    connect(m_widget, &PluginWrappingWidget::rigidChecked, this, &PluginWrappingController::onRigidChecked);
    connect(m_widget, &PluginWrappingWidget::scaleChecked, this, &PluginWrappingController::onScaleChecked);
    // After the widget's own handler, which shows the page's text.
    connect(m_widget, &PluginContextWidget::enter, this, &PluginWrappingController::onPageEntered);
}

// A running worker reports to this object only through connections that end
// with it; asked to stop, its thread soon ends and cleans up by itself.
PluginWrappingController::~PluginWrappingController()
{
    m_runCancel.cancel();
}

// Only requests the stop: m_running stays true, so no new run can start until onWrappingFinish()
// has been called. A second call for the same run returns at once.
void PluginWrappingController::cancelWrapping()
{
    if (!m_running || m_runCancelled)
        return;
    qInfo("Wrapping page: the wrapping is cancelled");
    m_runCancelled = true;
    m_runCancel.cancel();
}

void PluginWrappingController::resetParameters()
{
    m_parameters = Wrapping::WrappingParameters();
}

QVector<bool> PluginWrappingController::vertexMaskOfPolygons(const GeometryStack2::GeomStack& mesh,
                                                             const QVector<bool>& polygonMask)
{
    return GeometryStack2::polygonMaskToVertexMask(polygonMask, mesh.polygonVertexIndices, mesh.polygonStarts,
                                                   mesh.vertices.size());
}

// The argument is a wish that the state can overrule: enableControls(true) with m_pointsUsable
// false still locks the view. Callers therefore update the state flags before they call this.
void PluginWrappingController::enableControls(bool enabled)
{
    const bool allowed = enabled && m_zuveAvailable && m_pointsUsable && !m_running;
    m_widget->setLocked(!allowed);
    m_widget->setRigidEnabled(allowed);
}

void PluginWrappingController::setZuveAvailable(bool isAvailable)
{
    m_zuveAvailable = isAvailable;
    enableControls(isAvailable);
}

// Serves until compute() replaces m_part with the part of its own request.
void PluginWrappingController::buildPart()
{
    // Before the first selection the part is empty.
    m_part = Wrapping::buildWrappingPart(*m_basemesh, GeometryStack2::invertMask(m_unselectedPolygons));
}

// The stale result is dropped first, while the stored lists are still the ones it was made with,
// and only then are the new points checked. So a result made with five pairs is lost when six
// arrive, even if one of the six is then refused; the five stay stored and the controls lock.
// Sending the same lists again keeps the result.
void PluginWrappingController::updatePointsOnTr(QVector<Velm::VPointOnTriangle> newPointsFloating,
                                                QVector<Velm::VPointOnTriangle> newPointsFixed)
{
    if (m_running) {
        qWarning("Wrapping page: points changed during a wrapping are ignored");
        return;
    }
    buildPart();
    // A result follows the points it was made with (they are stored below, or were
    // before any other list arrived): other points make it stale, wherever the user
    // stands, and the shared data must forget it as the view does.
    if (m_hasResult && (newPointsFloating != m_pointsFloating || newPointsFixed != m_pointsFixed)) {
        // The notice has to be in place before setPointsError() runs further down, since that puts
        // it into the page's text.
        m_pointsNotice = discardResult(tr("The points have changed"), tr("points"));
        emit sendWrappedVertices(m_verticesWrapped, m_transform);
    }

    const Wrapping::InputCheck points =
        Wrapping::checkPointPairs(*m_basemesh, *m_scan, newPointsFloating, newPointsFixed);
    if (!points.ok) {
        showBaseVertices(m_verticesWrapped);
        setPointsError(points.message);
        m_pointsUsable = false;
        enableControls(false);
        return;
    }
    m_pointsFloating = newPointsFloating;
    m_pointsFixed = newPointsFixed;
    // Computed on the base mesh as read and not on m_verticesWrapped, because the alignment fit
    // and each new run start from the unwrapped shape.
    m_pointsFloating3D =
        Velm::pointsOnTrianglesToPositions(m_pointsFloating, m_basemesh->vertices, m_basemesh->triangleVertexIndices);
    m_pointsFixed3D =
        Velm::pointsOnTrianglesToPositions(m_pointsFixed, m_scan->vertices, m_scan->triangleVertexIndices);
    m_widget->updatePoints(m_pointsFloating3D, m_pointsFixed3D);
    showBaseVertices(m_verticesWrapped);
    m_pointsUsable = true;
    enableControls(true);
    setPointsError(QString());
}

// Joins the pending notice and the error, in this order, with a space; with both empty the text
// becomes empty. An empty error therefore does not remove a notice that is still to be told.
void PluginWrappingController::setPointsError(const QString& error)
{
    m_pointsError = error;
    QStringList texts;
    for (const QString& text : {m_pointsNotice, m_pointsError})
        if (!text.isEmpty())
            texts << text;
    m_widget->setErrorText(texts.join(QLatin1Char(' ')));
    // The points change on their own page as a rule; should this one be shown, the
    // user reads the notice at once.
    if (!m_pointsNotice.isEmpty() && m_widget->isVisible()) {
        // Counts as a page entry, so the notice is used up here and does not come back the next
        // time the page is entered.
        m_widget->showError();
        onPageEntered();
    }
}

void PluginWrappingController::onPageEntered()
{
    // The page has just shown its text; the notice of a discarded result is told once.
    if (m_pointsNotice.isEmpty())
        return;
    m_pointsNotice.clear();
    m_widget->setErrorText(m_pointsError);
}

void PluginWrappingController::showStandingErrors()
{
    if (!m_widget->isVisible())
        return;
    QStringList texts;
    for (const QString& text : {m_pointsError, m_alignmentRefusal})
        if (!text.isEmpty())
            texts << text;
    emit m_widget->clearError();
    if (!texts.isEmpty())
        emit m_widget->setError(texts.join(QLatin1Char(' ')));
}

// Returns the shared state to the unwrapped mesh but leaves sendWrappedVertices to the caller,
// which knows the transform to send along. "The points have changed" and "points" give "The points
// have changed: the wrapping result made with the previous points has been discarded. ...".
// m_resultTransform may keep its old value, as it is read only while m_hasResult is set.
QString PluginWrappingController::discardResult(const QString& change, const QString& input)
{
    m_hasResult = false;
    m_verticesWrapped = m_basemesh->vertices;
    showBaseVertices(m_verticesWrapped);
    const QString notice =
        tr("%1: the wrapping result made with the previous %2 has been discarded. Start the wrapping again.")
            .arg(change, input);
    emit resultDiscarded(notice);
    return notice;
}

// Stores the selection without rebuilding the part; buildPart() or compute() picks it up later.
void PluginWrappingController::setSelectedPolygons(QVector<bool> isPolygonSelectedNonInverted)
{
    if (isPolygonSelectedNonInverted.size() != m_basemesh->polygonCount()) {
        qWarning("Wrapping page: a selection of %d flags for %d polygons refused", isPolygonSelectedNonInverted.size(),
                 m_basemesh->polygonCount());
        return;
    }
    if (m_running) {
        qWarning("Wrapping page: a selection changed during a wrapping is ignored");
        return;
    }
    // Kept inverted, so each reader inverts it back. A flagged polygon is excluded only if it is
    // also selected: flags 1,1,0 with selection 1,0,1 give 1,0,0.
    m_unselectedPolygons = GeometryStack2::invertMask(isPolygonSelectedNonInverted);
    m_excludedPolygons.resize(m_flaggedPolygons.size());
    for (int i = 0; i < m_flaggedPolygons.size(); ++i)
        m_excludedPolygons[i] = m_flaggedPolygons[i] && isPolygonSelectedNonInverted[i];
    m_widget->setSelectionBasemesh(m_basemesh, isPolygonSelectedNonInverted);
}

void PluginWrappingController::onRigidChecked(bool isChecked)
{
    m_rigidAlignment = isChecked;
    updateTransform();
}

void PluginWrappingController::onScaleChecked(bool isChecked)
{
    m_matchScale = isChecked;
    updateTransform();
}

// Runs after either switch changes, and after a run whose transform no longer matches. A switch
// that leaves the fitted transform equal to m_resultTransform keeps the result.
void PluginWrappingController::updateTransform()
{
    const Wrapping::AlignmentFit fit =
        Wrapping::fitAlignment(m_pointsFloating3D, m_pointsFixed3D, m_rigidAlignment, m_matchScale);

    // A refused fit and a discarded result can occur in the same pass; collecting them first puts
    // both into one message.
    QStringList notices;
    if (!fit.ok) {
        notices << fit.error;
        m_alignmentRefusal = fit.error;
    } else if (!m_alignmentRefusal.isEmpty()) {
        m_alignmentRefusal.clear();
        emit m_widget->clearError();
        m_widget->showError();
    }
    // Old positions under a new transform would misplace the mesh: start over
    // from the unwrapped base mesh.
    if (m_hasResult && !qFuzzyCompare(fit.transform, m_resultTransform))
        notices << discardResult(tr("The alignment has changed"), tr("alignment"));
    if (!notices.isEmpty())
        emit m_widget->setError(notices.join(QLatin1Char(' ')));

    // A base mesh moved into another frame (the scan's, another scale) would be left
    // framed as before, a speck or a blow-up: frame both meshes where they now are.
    const bool moved = !qFuzzyCompare(fit.transform, m_transform);
    // Assigned only after the comparison for moved, which needs the old value. By the time the
    // pair is sent below, discardResult() has replaced any positions that belonged to another
    // transform, so positions and transform match.
    m_transform = fit.transform;
    m_widget->setTransform(m_transform);
    emit sendWrappedVertices(m_verticesWrapped, m_transform);
    if (moved)
        m_widget->frameWhenShown();
    m_widget->updateWidget();
}

// The checks for availability and usable points, and the wrappingStarted signal, belong to this
// path; compute() itself only guards against a run in progress.
void PluginWrappingController::onStartClicked()
{
    if (m_running || !m_zuveAvailable || !m_pointsUsable)
        return;
    m_widget->setLocked(true);
    m_widget->setRigidEnabled(false);
    emit wrappingStarted();
    compute();
}

void PluginWrappingController::compute()
{
    if (m_running)
        return;
    m_widget->setLocked(true);

    // The two sides differ in kind: base points go in as 3D positions, scan points as places on
    // triangles.
    Wrapping::WrappingScene scene;
    scene.basemesh = m_basemesh;
    scene.scan = m_scan;
    scene.selectedPolygons = GeometryStack2::invertMask(m_unselectedPolygons);
    scene.excludedPolygons = m_excludedPolygons;
    scene.basePoints = m_pointsFloating3D;
    scene.scanPoints = m_pointsFixed;
    scene.alignment = m_transform;
    Wrapping::WrappingRequest request = Wrapping::makeWrappingRequest(scene, m_parameters);
    auto* worker = Wrapping::createWrappingWorker(request);
    // Moved out only once the worker has been created from the request. basePointsOnPart is a
    // separate member, so it can still be read afterwards.
    m_part = std::move(request.part);
    m_pointsFloatingOnPart = request.basePointsOnPart;

    // From here on showPartVertices() reads the m_run* map and markers, so both must be set before
    // the first shape is shown below; those of an earlier run need not fit this part.
    m_running = true;
    m_runCancelled = false;
    m_runCancel = worker->cancelToken();
    m_runSucceeded = false;
    m_runError.clear();
    m_runTransform = m_transform;
    m_runVertexMap = m_part.vertexMap;
    // The markers stay on the triangles the points were placed on: searching the whole
    // base mesh for them again would only find the same places, at the price of a
    // search structure of every triangle (of every component) built here.
    m_runPointsOnBasemesh = m_pointsFloating;
    updateVerticesAndNodes(m_part.mesh->vertices, {});

    Velm::WrappingThreadHandlers handlers;
    // A cancelled run's shapes, result and message are of no use any more.
    handlers.finished = [this](const QVector<QVector3D>& vertices) {
        if (!m_runCancelled)
            saveWrappingResult(vertices);
    };
    handlers.failed = [this](const QString& message) {
        if (!m_runCancelled)
            m_runError = message;
    };
    handlers.updated = [this](const QVector<QVector3D>& vertices, const QVector<QVector3D>& nodes) {
        if (!m_runCancelled)
            updateVerticesAndNodes(vertices, nodes);
    };
    // Passed on for a cancelled run too, because onWrappingFinish() is the only place that clears
    // m_running.
    handlers.done = [this] { onWrappingFinish(); };
    Velm::startWrappingWorkerThread(worker, this, handlers);
    qInfo("Wrapping page: the wrapping starts");
}

// The map marks base vertices outside the part with -1; these keep their base position. Returns
// false, with the view unchanged, when the positions cannot be merged through the map.
bool PluginWrappingController::showPartVertices(const QVector<QVector3D>& partVertices, const QVector<QVector3D>& nodes,
                                                QVector<QVector3D>* merged)
{
    const QVector<int>& vertexMap = m_running ? m_runVertexMap : m_part.vertexMap;
    const QVector<Velm::VPointOnTriangle>& markers = m_running ? m_runPointsOnBasemesh : m_pointsFloating;
    if (!Wrapping::mergePartVertices(m_basemesh->vertices, partVertices, vertexMap, *merged))
        return false;
    // Markers that fail the triangle test are left out, so the view may show fewer markers than
    // there are pairs.
    QVector<Velm::VPointOnTriangle> onMesh;
    for (const Velm::VPointOnTriangle& point : markers)
        if (point.isOn(m_basemesh->triangleVertexIndices))
            onMesh.append(point);
    m_widget->overrideVerticesAndNodes(
        *merged, Velm::pointsOnTrianglesToPositions(onMesh, *merged, m_basemesh->triangleVertexIndices), nodes);
    return true;
}

// Needs positions for the whole base mesh, since the markers are looked up through its triangle
// indices. The empty list removes nodes left by an intermediate shape.
void PluginWrappingController::showBaseVertices(const QVector<QVector3D>& vertices)
{
    m_widget->overrideVerticesAndNodes(
        vertices, Velm::pointsOnTrianglesToPositions(m_pointsFloating, vertices, m_basemesh->triangleVertexIndices),
        {});
    m_widget->overrideVerticesFreePoly(vertices);
}

// A shape that cannot be merged is just not shown and the run goes on; for the final positions
// saveWrappingResult() turns the same case into an error.
void PluginWrappingController::updateVerticesAndNodes(QVector<QVector3D> vertices, QVector<QVector3D> nodes)
{
    QVector<QVector3D> merged;
    showPartVertices(vertices, nodes, &merged);
}

// Parks the result in m_runResult instead of m_verticesWrapped, so a cancel or failure that
// arrives before the run ends can still drop it.
void PluginWrappingController::saveWrappingResult(QVector<QVector3D> vertices)
{
    if (vertices.isEmpty()) {
        // A message already given by the worker says more than this general one and is kept.
        if (m_runError.isEmpty())
            m_runError = tr("The wrapping gave no result.");
        return;
    }
    QVector<QVector3D> merged;
    if (!showPartVertices(vertices, {}, &merged)) {
        // The entries other than -1 are the part's vertices: a map 0,-1,1,-1,2 gives 5 - 2 = 3.
        m_runError = tr("The wrapping gave %1 positions for a part of %2 vertices.")
                         .arg(vertices.size())
                         .arg(m_runVertexMap.size() - m_runVertexMap.count(-1));
        return;
    }
    m_widget->overrideVerticesFreePoly(merged);
    m_runResult = merged;
    m_runSucceeded = true;
}

void PluginWrappingController::onWrappingFinish()
{
    // Cleared first, as enableControls() would otherwise keep everything locked.
    m_running = false;
    m_runCancel = Velm::CancelToken();
    // Empties the member whatever the outcome, so no result is carried into the next run.
    const QVector<QVector3D> result = std::exchange(m_runResult, {});
    // A result that came in just before the cancel is dropped as well.
    if (m_runCancelled) {
        showBaseVertices(m_verticesWrapped);
        enableControls(true);
        emit wrappingFinish();
        return;
    }
    // A run that delivered positions but also reported an error counts as failed.
    const bool succeeded = m_runSucceeded && m_runError.isEmpty();
    if (succeeded) {
        // Has to come before updateTransform() below, whose discard notice it would otherwise wipe
        // from the status row.
        showStandingErrors();
        m_verticesWrapped = result;
        m_hasResult = true;
        m_resultTransform = m_runTransform;
        // Should the alignment have changed meanwhile, the result is stale at once.
        if (qFuzzyCompare(m_transform, m_runTransform))
            emit sendWrappedVertices(m_verticesWrapped, m_transform);
        else
            updateTransform();
    } else {
        // The view shows the last intermediate shape: back to what is kept.
        showBaseVertices(m_verticesWrapped);
    }
    // Unlocked and announced before the message box, which blocks here until the user closes it
    // while events go on being handled.
    enableControls(true);
    emit wrappingFinish();
    if (succeeded)
        QMessageBox::information(m_widget, tr("Orlim"), tr("Wrapping process is finished!"), QMessageBox::Ok);
    else
        QMessageBox::critical(m_widget, tr("Orlim - Critical error"),
                              tr("The wrapping failed: %1 The previous result is kept.").arg(m_runError),
                              QMessageBox::Ok);
    // The state may have changed while the box was open; the flags are evaluated again, so a new
    // run or refused points keep the controls locked.
    enableControls(true);
}

// The dialog works on its own parameters, and m_parameters changes only in the accept callback.
// That callback refers to the local dialog, so it must run before this method returns.
void PluginWrappingController::onPresetOpen(QPoint dialogPos)
{
    PluginWrappingSettingsDialog2 dialog(m_parameters, QString(), m_widget->styleSheet());
    dialog.move(dialogPos + QPoint(dpiScale(2), dpiScale(2)));
    dialog.setTitle(tr("Preferences"));
    dialog.applyOnAccept(this, [this, &dialog] { m_parameters = dialog.parameters(); });
    dialog.exec();
}

} // namespace VelmPlugin
