#pragma once
// One side of the point-correspondence page (side 0 the base mesh, side 1 the
// scan): its own viewport and camera, the mesh, the picking context, the
// point markers with their numbers, the marker of a dragged point, the hover
// markers under the cursor, and the side's symmetry choice with its questions
// and messages.
//
// The view holds the side's committed list. Every change the user makes is
// reported with pointsChanged (the page turns it into an undoable command);
// the command writes the decided list back with setPoints, which reports
// nothing. The page sets the dynamic property "side" and answers
// pointInWorldSpace (one direct connection).
//
// Ownership: owns its camera copy, viewport, mesh display, context and
// overlays; borrows the mesh and its shared GPU copy (both outlive the view),
// the shared context and surface. Threads: GUI thread; every GL change makes
// the shared context current first. Settings: "showSymmetryWarning" in the
// per-installation store.

#include "bounds/VBoundingBox.h"
#include "kit/PluginGLVisualParams.h"
#include "mesh/VPointOnTriangle.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>
#include <QWidget>

class QOpenGLContext;
class QSurface;

namespace GeometryStack2 {
class GeomStackTriangulated;
}

namespace Velm {
class HGLGeom;
class HGLViewport;
class HGLViewportFactory;
class VCamera3D;
class VContextSelectPointOnTriangle2ZBrush;
class VGLGlyphAtlas;
class VGLLabels;
class VGLPoints;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginPointSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    PluginPointSelectionWidget(GeometryStack2::GeomStackTriangulated* mesh, Velm::VGLSharedGeometry* sharedGeometry,
                               QOpenGLContext* context, QSurface* surface,
                               const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                               const QMatrix4x4& modelMatrix, int side, QWidget* parent = nullptr);
    ~PluginPointSelectionWidget() override;

    QVector<Velm::VPointOnTriangle> points() const { return m_points; }
    // Commits a list the page decided on; reports nothing.
    void setPoints(const QVector<Velm::VPointOnTriangle>& points);
    // Shows only the flagged polygons (one flag per polygon; another count is
    // refused) and frames them, now when the view is visible, else when it is next
    // shown; Fit to View frames them from then on.
    void setPolygonSelection(const QVector<bool>& polygonSelection);
    // Only flagged triangles can be picked.
    void setTriangleMask(const QVector<bool>& triangleMask);
    void setHintText(const QString& text);
    // Redraws the viewport.
    void update();

    Velm::HGLViewport* viewport() const { return m_viewport; }
    Velm::VContextSelectPointOnTriangle2ZBrush* context() const { return m_pickingContext; }
    Velm::VCamera3D* camera() const { return m_camera; }
    int symmetryMode() const { return m_symmetryMode; }
    bool isSymmetryWarningShown() const { return m_showSymmetryWarning; }
    // Mesh display and overlays, for inspection.
    const Velm::HGLGeom* meshDisplay() const { return m_geom; }
    const Velm::VGLPoints* pointMarkers() const { return m_pointMarkers; }
    const Velm::VGLPoints* moveMarker() const { return m_moveMarker; }
    const Velm::VGLPoints* hoverMarkers() const { return m_hoverMarkers; }
    const Velm::VGLLabels* labels() const { return m_labels; }

public slots:
    void onFitToView();
    void onVisualParamsChange(PluginGLVisualParams params, int side);
    void onContextPointChange();
    void onContextPointMoveStart(int pointInd, int pointIndSymm);
    void onContextPointMove(int pointInd, Velm::VPointOnTriangle point);
    void onContextPointMoveFinish(int pointInd, Velm::VPointOnTriangle point);
    void onContextPointMoveCancel(int pointInd);
    void onContextMoveOverSurface(QVector<QVector3D> pointsOverSurface);
    void onHideMouseMove(bool isHidden);
    void onSymmetryModeChange(int symmetryMode);
    void onSymmetryAxisChange(int symmetryAxis);
    void onSymmetryStateChange(int state);
    void onEnableContext();
    void onDisableContext();

signals:
    void pointsChanged(QVector<Velm::VPointOnTriangle> points);
    void cameraMoved();
    void symmetryModeChanged(int symmetryMode);
    void symmetryAxisChanged(int symmetryAxis);
    void symmDetectStarted();
    void symmDetectFinished();
    void symmetryReset(int side);
    QVector3D pointInWorldSpace(Velm::VPointOnTriangle point);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeContextCurrent();
    // Shows the list in the context, the markers and the labels; reports it
    // with pointsChanged unless this view's signals are blocked.
    void showList(const QVector<Velm::VPointOnTriangle>& list);
    void handModeToContext(int mode);
    int sideProperty() const;

    QOpenGLContext* m_context;
    QSurface* m_surface;
    Velm::HGLGeom* m_geom = nullptr;
    Velm::VContextSelectPointOnTriangle2ZBrush* m_pickingContext = nullptr;
    Velm::VGLPoints* m_hoverMarkers = nullptr;
    Velm::VGLPoints* m_pointMarkers = nullptr;
    Velm::VGLPoints* m_moveMarker = nullptr;
    Velm::VGLLabels* m_labels = nullptr;
    Velm::VGLGlyphAtlas* m_atlas = nullptr;
    int m_vertexCount;
    bool m_hoverHidden = false;
    bool m_showSymmetryWarning = true;
    int m_symmetryMode = 0;
    QVector<Velm::VPointOnTriangle> m_points;
    Velm::VCamera3D* m_camera = nullptr;
    Velm::HGLViewport* m_viewport = nullptr;
    const GeometryStack2::GeomStackTriangulated* m_mesh;
    // What the view draws of the mesh, where it draws it: the framing box.
    Velm::VBoundingBox m_boundingBox;
    QMatrix4x4 m_modelMatrix;
    bool m_framingPending = false;
};

} // namespace VelmPlugin
