/*
 * Funnels every change of the point lists through one path: the widget's modifyPoints signal
 * reaches onModifyPoints, which runs a command on the undo stack and then sends both lists out.
 * Clearing and loading emit that same signal through replaceSide instead of touching the lists
 * themselves. The widget holds the current points, and the controller reads them back from it
 * whenever it needs them. The selected component is kept here as a triangle mask, which the widget
 * receives too. Detection of symmetry only passes through, locking the page while it lasts.
 */
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"

#include "mesh/GeomStackTriangulated.h"
#include "mesh/MaskUtils.h"
#include "modules/commands/VCommandsController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"
#include "modules/pointcorrespondence/PluginPointSelectionWidget.h"
#include "modules/pointcorrespondence/PointsOnTrianglesFile.h"
#include "modules/pointcorrespondence/VCmdModifyPointOnTr.h"
#include "modules/pointcorrespondence/VContextSelectPointOnTriangle2ZBrush.h"
#include "spatial/VSymmetryPoints.h"

#include <QtDebug>

namespace VelmPlugin {

PluginPointCorrespondenceController::PluginPointCorrespondenceController(
    GeometryStack2::GeomStackTriangulated* baseMesh, GeometryStack2::GeomStackTriangulated* scanMesh,
    PluginPointCorrespondenceWidget* widget)
    : baseMesh(baseMesh), scanMesh(scanMesh), commands(new Velm::VCommandsController(-1)), widget(widget)
{
    connect(widget, &PluginPointCorrespondenceWidget::modifyPoints, this,
            &PluginPointCorrespondenceController::onModifyPoints);
    // Direct, because the emitter uses the returned position.
    connect(widget, &PluginPointCorrespondenceWidget::widgetPointToWorldSpace, this,
            &PluginPointCorrespondenceController::pointToWorldSpace, Qt::DirectConnection);
    connect(widget, &PluginPointCorrespondenceWidget::symmDetectStarted, this,
            &PluginPointCorrespondenceController::onSymmDetectStart);
    connect(widget, &PluginPointCorrespondenceWidget::symmDetectFinished, this,
            &PluginPointCorrespondenceController::onSymmDetectFinish);
}

PluginPointCorrespondenceController::~PluginPointCorrespondenceController()
{
    delete commands;
}

void PluginPointCorrespondenceController::sendCurrentPoints()
{
    // Reads the lists from the widget, so it has to be called after a command, undo or redo has
    // changed them.
    emit sendModifiedPoints(widget->points(0), widget->points(1));
}

QVector3D PluginPointCorrespondenceController::pointToWorldSpace(Velm::VPointOnTriangle point, int side) const
{
    const GeometryStack2::GeomStackTriangulated* mesh = side == 0 ? baseMesh : side == 1 ? scanMesh : nullptr;
    if (!mesh)
        return QVector3D();
    // Computed from the mesh's current vertices at each call; no model matrix enters into it.
    return point.position(mesh->vertices, mesh->triangleVertexIndices);
}

void PluginPointCorrespondenceController::onModifyPoints(QVector<Velm::VPointOnTriangle> pointsBase,
                                                         QVector<Velm::VPointOnTriangle> pointsScan)
{
    // One command carries both lists, so a single undo step brings back both sides together.
    auto* command = new VCmdModifyPointOnTr(widget);
    command->addUpdatePoints(pointsBase, pointsScan);
    commands->doCommand(command);
    sendCurrentPoints();
}

void PluginPointCorrespondenceController::onUndo()
{
    // The lists are sent even when there was nothing to undo, so listeners must accept an
    // unchanged pair.
    commands->undo();
    sendCurrentPoints();
}

void PluginPointCorrespondenceController::onRedo()
{
    commands->redo();
    sendCurrentPoints();
}

// Because the signal ends in onModifyPoints, the replacement can be undone. The connection is
// direct within the GUI thread, so the change is done and sent when this returns. A side other
// than 0 or 1 does nothing.
void PluginPointCorrespondenceController::replaceSide(const QVector<Velm::VPointOnTriangle>& points, int side)
{
    if (side == 0)
        emit widget->modifyPoints(points, widget->points(1));
    else if (side == 1)
        emit widget->modifyPoints(widget->points(0), points);
}

void PluginPointCorrespondenceController::clearPoints(int side)
{
    // An empty list is an ordinary change, so unlike fullClearPoints this can be undone.
    replaceSide({}, side);
}

// Listeners get two updates: with 3 base and 2 scan points, first 0 and 2, then 0 and 0.
void PluginPointCorrespondenceController::fullClearPoints()
{
    clearPoints(0);
    clearPoints(1);
    // Replaced only after the clearing, whose two commands would otherwise remain in the new
    // history. A pointer taken from undoStack() earlier is invalid from here on.
    delete commands;
    commands = new Velm::VCommandsController(-1);
}

bool PluginPointCorrespondenceController::onHaveSetPoints()
{
    // One point on either side is enough; the lists need not match in length.
    return !widget->points(0).isEmpty() || !widget->points(1).isEmpty();
}

void PluginPointCorrespondenceController::setSelectedPolygons(QVector<bool> isPolygonSelected)
{
    // Checked before anything is stored, so after a refusal the widget and the mask still agree on
    // the previous component.
    if (isPolygonSelected.size() != baseMesh->polygonCount()) {
        qWarning() << "Point page: refused a selection of" << isPolygonSelected.size() << "flags for"
                   << baseMesh->polygonCount() << "polygons";
        return;
    }
    widget->setPolygonSelection(isPolygonSelected);
    // Spreads the polygon flags over the triangles: with flags true, false and triangles belonging
    // to polygons 0, 0, 1 the mask is true, true, false. Points already set are not checked
    // against the new mask here.
    triangleMask = GeometryStack2::gatherMask(isPolygonSelected, baseMesh->trianglePolygonIndices);
    widget->setTriangleMask(triangleMask);
}

namespace {

// The symmetry object of side i of the page, or null (no view, no context,
// no symmetry data).
Velm::VSymmetryPoints* sideSymmetry(const PluginPointCorrespondenceWidget* widget, int i)
{
    const PluginPointSelectionWidget* side = widget ? widget->side(i) : nullptr;
    const Velm::VContextSelectPointOnTriangle2ZBrush* context = side ? side->context() : nullptr;
    return context ? context->symmetry() : nullptr;
}

} // namespace

bool PluginPointCorrespondenceController::isDetectingSymmetry() const
{
    for (int i = 0; i < 2; ++i) {
        const Velm::VSymmetryPoints* symmetry = sideSymmetry(widget, i);
        // One running side is enough for a yes. This can stay true for a while after
        // cancelSymmetryDetection, which only asks the threads to stop.
        if (symmetry && symmetry->isDetecting())
            return true;
    }
    return false;
}

void PluginPointCorrespondenceController::cancelSymmetryDetection()
{
    for (int i = 0; i < 2; ++i)
        if (Velm::VSymmetryPoints* symmetry = sideSymmetry(widget, i))
            symmetry->cancelDetection();
}

void PluginPointCorrespondenceController::onSymmDetectStart()
{
    // The page is locked before the signal goes out, so listeners already find it disabled;
    // onSymmDetectFinish likewise unlocks it before telling them.
    widget->setEnabled(false);
    emit symmDetectStarted();
}

void PluginPointCorrespondenceController::onSymmDetectFinish()
{
    widget->setEnabled(true);
    emit symmDetectFinished();
}

QString PluginPointCorrespondenceController::savePoints(QString fileName, int side)
{
    if (fileName.isEmpty())
        return tr("File name is empty");
    const QVector<Velm::VPointOnTriangle> points = widget->points(side);
    // An empty list is refused before the file is touched, so an existing file is not overwritten
    // with nothing.
    if (points.isEmpty())
        return tr("Invalid points");
    QString error;
    if (!Velm::savePointsOnTriangles(fileName, points, error))
        return error;
    return QString();
}

// All or nothing: the file is read into a local list and every point is checked before replaceSide
// runs, so one unfit point leaves the current points and the undo history as they were.
QString PluginPointCorrespondenceController::loadPoints(QString fileName, int side)
{
    if (fileName.isEmpty())
        return tr("File name is empty");
    QVector<Velm::VPointOnTriangle> loaded;
    QString error;
    if (!Velm::loadPointsOnTriangles(fileName, loaded, error))
        return error;
    const GeometryStack2::GeomStackTriangulated* mesh = side == 0 ? baseMesh : side == 1 ? scanMesh : nullptr;
    if (!mesh)
        return tr("Points don't match the current geometry");
    const int triangleCount = mesh->triangleCount();
    for (const Velm::VPointOnTriangle& point : qAsConst(loaded)) {
        const bool inMesh = point.triangleIndex >= 0 && point.triangleIndex < triangleCount;
        const bool inComponent = side != 0 || triangleMask.isEmpty()
                                 || (point.triangleIndex < triangleMask.size() && triangleMask[point.triangleIndex]);
        if (!inMesh || !inComponent)
            return tr("Points don't match the current geometry");
    }
    // Goes in as one command, so a single undo brings back the points from before the load.
    replaceSide(loaded, side);
    return QString();
}

} // namespace VelmPlugin
