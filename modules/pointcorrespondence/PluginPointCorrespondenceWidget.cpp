/*
 * Builds the two side views from parallel base and scan arrays and joins them to the bar through
 * signals. Slots shared by both views tell them apart with senderSide(), which reads the "side"
 * property put on each view. An edit leaves as modifyPoints with the new list of the edited side
 * and the committed list of the other, and a decided list comes back through setPoints(), which
 * reports nothing. Symmetry choices go from the bar to the view whose side number they carry, and
 * symmetry resets go from the view straight back to the bar.
 */
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"

#include "gl/HGLViewport.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceBar.h"
#include "modules/pointcorrespondence/PluginPointSelectionWidget.h"
#include "modules/pointcorrespondence/VContextSelectPointOnTriangle2ZBrush.h"

#include <QCursor>
#include <QSplitter>

namespace VelmPlugin {

PluginPointCorrespondenceWidget::PluginPointCorrespondenceWidget(
    GeometryStack2::GeomStackTriangulated* baseMesh, GeometryStack2::GeomStackTriangulated* scanMesh,
    Velm::VGLSharedGeometry* baseGeometry, Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context,
    QSurface* surface, const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
    PluginPointCorrespondenceBar* bar, QWidget* parent)
    : PluginContextWidget(context, surface, parent)
{
    setTitle(tr("Select Points"));
    splitter = new QSplitter(Qt::Horizontal);
    GeometryStack2::GeomStackTriangulated* meshes[2] = {baseMesh, scanMesh};
    Velm::VGLSharedGeometry* geometries[2] = {baseGeometry, scanGeometry};
    for (int s = 0; s < 2; ++s) {
        sides[s] = new PluginPointSelectionWidget(meshes[s], geometries[s], context, surface, viewportFactory, camera,
                                                  QMatrix4x4(), s, this);
        PluginPointSelectionWidget* view = sides[s];
        // senderSide() reads this back, so it must be set before a slot of the page can run. The
        // cameraMoved that a view emits inside its own constructor reaches nobody here, because
        // the connections follow.
        view->setProperty("side", s);
        splitter->addWidget(view);
        connect(view, &PluginPointSelectionWidget::pointsChanged, this,
                &PluginPointCorrespondenceWidget::onPointsChanged);
        connect(view, &PluginPointSelectionWidget::cameraMoved, this, &PluginPointCorrespondenceWidget::onCameraMove);
        connect(view, &PluginPointSelectionWidget::pointInWorldSpace, this,
                &PluginPointCorrespondenceWidget::convertPointToWorldSpace);
        connect(view, &PluginPointSelectionWidget::symmDetectStarted, this,
                &PluginPointCorrespondenceWidget::symmDetectStarted);
        connect(view, &PluginPointSelectionWidget::symmDetectFinished, this,
                &PluginPointCorrespondenceWidget::symmDetectFinished);
        connect(view, &PluginPointSelectionWidget::symmetryReset, bar, &PluginPointCorrespondenceBar::onSymmetryReset);
    }
    connect(bar, &PluginPointCorrespondenceBar::symmetryModeChanged, this,
            &PluginPointCorrespondenceWidget::onSymmetryModeChanged);
    connect(bar, &PluginPointCorrespondenceBar::symmetryAxisChanged, this,
            &PluginPointCorrespondenceWidget::onSymmetryAxisChanged);
    splitter->setSizes({100, 100});

    setPageLayout(bar, splitter);
    // A notice belongs to the change that brought it: it goes with the page.
    connect(this, &PluginContextWidget::leave, this, &PluginContextWidget::clearError);

    // Takes the bar's state at construction; afterwards the flag changes only through
    // setSyncView().
    syncView = bar->isSyncViewChecked();
}

// A deleted view takes itself out of its parent splitter, so the child cleanup of QWidget that
// follows does not delete it a second time.
PluginPointCorrespondenceWidget::~PluginPointCorrespondenceWidget()
{
    delete sides[0];
    delete sides[1];
}

// Works only inside a slot that a signal has called; on a direct call sender() is null and the
// result is -1. An object without the property would read as 0, the base side, so connect these
// slots to the side views alone.
int PluginPointCorrespondenceWidget::senderSide() const
{
    QObject* from = sender();
    return from ? from->property("side").toInt() : -1;
}

QVector<Velm::VPointOnTriangle> PluginPointCorrespondenceWidget::points(int side) const
{
    if (side != 0 && side != 1)
        return {};
    return sides[side]->points();
}

// The view blocks its own signals while it takes the list, so a write from here does not return
// through onPointsChanged().
void PluginPointCorrespondenceWidget::setPoints(const QVector<Velm::VPointOnTriangle>& points, int side)
{
    if (side == 0 || side == 1)
        sides[side]->setPoints(points);
}

void PluginPointCorrespondenceWidget::setHintText(const QString& text)
{
    sides[0]->setHintText(text);
    sides[1]->setHintText(text);
    PluginContextWidget::setHintText(text);
}

void PluginPointCorrespondenceWidget::setPolygonSelection(const QVector<bool>& polygonSelection)
{
    sides[0]->setPolygonSelection(polygonSelection);
}

void PluginPointCorrespondenceWidget::setTriangleMask(const QVector<bool>& triangleMask)
{
    sides[0]->setTriangleMask(triangleMask);
}

void PluginPointCorrespondenceWidget::updateWidget()
{
    sides[0]->update();
    sides[1]->update();
}

// The view under the cursor is fitted; with the cursor anywhere else, even outside the page, it is
// the left one. The fit emits cameraMoved, so with syncView on the other view follows.
void PluginPointCorrespondenceWidget::fitToView()
{
    PluginPointSelectionWidget* right = sides[1];
    const bool overRight = right->rect().contains(right->mapFromGlobal(QCursor::pos()));
    sides[overRight ? 1 : 0]->onFitToView();
}

// Only stores the flag: the two cameras stay as they are until the next camera move of either
// view.
void PluginPointCorrespondenceWidget::setSyncView(bool isSync)
{
    syncView = isSync;
}

void PluginPointCorrespondenceWidget::onVisualParamsChange(PluginGLVisualParams params)
{
    sides[0]->onVisualParamsChange(params, 0);
    sides[1]->onVisualParamsChange(params, 1);
}

void PluginPointCorrespondenceWidget::onCameraMove()
{
    const int from = senderSide();
    if (!syncView || (from != 0 && from != 1))
        return;
    const Velm::VContextSelectPointOnTriangle2ZBrush* source = sides[from]->context();
    // setCameraState reports no move of its own, so the views do not echo.
    sides[1 - from]->context()->setCameraState(source->cameraTranslation(), source->cameraPivot(),
                                               source->cameraRotation());
}

void PluginPointCorrespondenceWidget::showNotice(const QString& notice)
{
    if (isVisible() && !notice.isEmpty())
        emit setError(notice);
}

// The changed list is taken from the signal, because points() of the sending view still returns
// the old one until setPoints() commits. For example, a third point added on side 0 sends three
// base points with side 1's committed list.
void PluginPointCorrespondenceWidget::onPointsChanged(QVector<Velm::VPointOnTriangle> points)
{
    const int from = senderSide();
    if (from == 0)
        emit modifyPoints(points, sides[1]->points());
    else if (from == 1)
        emit modifyPoints(sides[0]->points(), points);
    else
        return;
    updateWidget();
}

// The emit hands back the return value of the connected slot, and the view's pointInWorldSpace
// hands it on in turn.
QVector3D PluginPointCorrespondenceWidget::convertPointToWorldSpace(Velm::VPointOnTriangle point)
{
    return emit widgetPointToWorldSpace(point, senderSide());
}

// Emits the view's own signal from outside; the view has connected that signal to its
// onSymmetryModeChange().
void PluginPointCorrespondenceWidget::onSymmetryModeChanged(int mode, int side)
{
    if (side == 0 || side == 1)
        emit sides[side]->symmetryModeChanged(mode);
}

void PluginPointCorrespondenceWidget::onSymmetryAxisChanged(int axis, int side)
{
    if (side == 0 || side == 1)
        emit sides[side]->symmetryAxisChanged(axis);
}

} // namespace VelmPlugin
