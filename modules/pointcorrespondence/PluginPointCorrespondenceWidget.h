#pragma once
// The point-correspondence page's view: the page's bar above two side views in
// a splitter, side 0 the base mesh (floating points) on the left, side 1 the
// scan (fixed points) on the right; the k-th point of one side corresponds to
// the k-th of the other. Every list change a side reports leaves as
// modifyPoints with both lists (the controller makes an undoable command of
// it); with Sync Views on, a camera move of one side is copied to the other.
// What a change of the points did beyond the page (a wrapping result it made
// stale) is told by showNotice in the window's status row, through setError,
// at the change; leaving the page clears the row.
//
// Ownership: owns the two side views (children) and the bar, which becomes a
// child when it is placed in the layout and goes with the page; borrows the
// meshes. Threads: GUI thread. The question widgetPointToWorldSpace needs
// exactly one direct connection (the controller).

#include "kit/PluginContextWidget.h"
#include "kit/PluginGLVisualParams.h"
#include "mesh/VPointOnTriangle.h"
#include "modules/pointcorrespondence/PointListsHolder.h"

#include <QVector3D>
#include <QVector>

class QSplitter;

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {
class HGLViewportFactory;
class VCamera3D;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginPointCorrespondenceBar;
class PluginPointSelectionWidget;

class PluginPointCorrespondenceWidget : public PluginContextWidget, public PointListsHolder
{
    Q_OBJECT

public:
    PluginPointCorrespondenceWidget(GeometryStack2::GeomStackTriangulated* baseMesh,
                                    GeometryStack2::GeomStackTriangulated* scanMesh,
                                    Velm::VGLSharedGeometry* baseGeometry, Velm::VGLSharedGeometry* scanGeometry,
                                    QOpenGLContext* context, QSurface* surface,
                                    const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                                    PluginPointCorrespondenceBar* bar, QWidget* parent = nullptr);
    ~PluginPointCorrespondenceWidget() override;

    // The side's committed list; empty for a side other than 0 or 1.
    QVector<Velm::VPointOnTriangle> points(int side) const override;
    // Commits a list on one side without reporting it (used by the commands).
    void setPoints(const QVector<Velm::VPointOnTriangle>& points, int side) override;
    // Status tip of both viewports and of the page.
    void setHintText(const QString& text);
    void setPolygonSelection(const QVector<bool>& polygonSelection);
    void setTriangleMask(const QVector<bool>& triangleMask);

    PluginPointSelectionWidget* side(int index) const { return sides[index]; }
    bool isSyncView() const { return syncView; }

public slots:
    void updateWidget() override;
    void fitToView() override;
    void setSyncView(bool isSync);
    void onVisualParamsChange(PluginGLVisualParams params);
    void onCameraMove();
    void onPointsChanged(QVector<Velm::VPointOnTriangle> points);
    QVector3D convertPointToWorldSpace(Velm::VPointOnTriangle point);
    void onSymmetryModeChanged(int mode, int side);
    void onSymmetryAxisChanged(int axis, int side);
    // Shows the notice while the page is shown, the page where the points change;
    // it is told once and not kept for a later visit, by when it may no longer hold
    // (a new wrapping). Ignored while the page is hidden: the points then changed on
    // another page (a change of the component clears them), and a word kept here would
    // be read later, when it may no longer hold.
    void showNotice(const QString& notice);

signals:
    void modifyPoints(QVector<Velm::VPointOnTriangle> pointsBase, QVector<Velm::VPointOnTriangle> pointsScan);
    QVector3D widgetPointToWorldSpace(Velm::VPointOnTriangle point, int side);
    void symmDetectStarted();
    void symmDetectFinished();

private:
    int senderSide() const;

    PluginPointSelectionWidget* sides[2] = {nullptr, nullptr};
    bool syncView = false;
    QSplitter* splitter = nullptr;
};

} // namespace VelmPlugin
