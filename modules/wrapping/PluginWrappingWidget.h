#pragma once
// The context widget of the wrapping page: the page bar above one 3D
// viewport that shows the part of the base mesh being wrapped (selected
// polygons drawn by the base surface, selected polygons excluded from the
// fitting by a green overlay), the scan, the numbered markers of both point
// lists and, during a wrapping, the nodes of the deformation graph. The
// base-mesh objects are drawn under the alignment transform; the scan and its
// markers never move. Fit to View frames what is drawn: the shown polygons
// where the alignment places them, and the scan. The view relays the bar's
// signals to the controller, which drives everything it shows.
//
// Ownership: owns its camera copy, viewport, navigation context, displays,
// markers, labels and nodes; borrows the meshes and their shared GPU copies
// (which outlive it), the shared context and surface, and the bar (a child
// widget). Threads: GUI thread; every GL change makes the shared context
// current first. Failure: a polygon selection whose size does not match the
// base mesh is refused with a warning.

#include "bounds/VBoundingBox.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginGLVisualParams.h"
#include "mesh/VPointOnTriangle.h"

#include <QMatrix4x4>
#include <QPoint>
#include <QVector3D>
#include <QVector>

namespace Velm {
class HGLGeom;
class VGLDots;
class VGLGlyphAtlas;
class VGLLabels;
class VGLPoints;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginWrappingBar;
class PluginWrappingButtons;

class PluginWrappingWidget : public PluginContextWidget
{
    Q_OBJECT

public:
    PluginWrappingWidget(GeometryStack2::GeomStackTriangulated* basemesh, GeometryStack2::GeomStackTriangulated* scan,
                         const QVector<Velm::VPointOnTriangle>& pointsFloating,
                         const QVector<Velm::VPointOnTriangle>& pointsFixed, const QVector<bool>& flaggedPolygons,
                         Velm::VGLSharedGeometry* baseGeometry, Velm::VGLSharedGeometry* scanGeometry,
                         QOpenGLContext* context, QSurface* surface, const Velm::HGLViewportFactory& viewportFactory,
                         const Velm::VCamera3D& camera, PluginWrappingButtons* buttons, PluginWrappingBar* bar,
                         const QString& styleSheet, QWidget* parent = nullptr);
    ~PluginWrappingWidget() override;

    // true disables the whole bar, false enables it.
    void setLocked(bool locked);

    PluginWrappingBar* bar() const { return m_bar; }
    // For inspection.
    Velm::HGLViewport* viewport() const { return m_glViewport; }
    Velm::VCamera3D* camera() const { return m_camera; }
    Velm::VContextNavigation2WithGeom* navigation() const { return m_navigation; }
    Velm::HGLGeom* baseSurface() const { return m_baseSurface; }
    Velm::HGLGeom* freePolygonOverlay() const { return m_freePolygons; }
    Velm::HGLGeom* scanSurface() const { return m_scanSurface; }
    const Velm::VGLPoints* floatingMarkers() const { return m_floatingMarkers; }
    const Velm::VGLPoints* fixedMarkers() const { return m_fixedMarkers; }
    const Velm::VGLLabels* floatingLabels() const { return m_floatingLabels; }
    const Velm::VGLLabels* fixedLabels() const { return m_fixedLabels; }
    const Velm::VGLDots* nodes() const { return m_nodes; }

public slots:
    void updatePoints(QVector<QVector3D> pointsFloating3D, QVector<QVector3D> pointsFixed3D);
    void overrideVerticesAndNodes(QVector<QVector3D> vertices, QVector<QVector3D> points3D, QVector<QVector3D> nodes);
    void overrideVerticesFreePoly(QVector<QVector3D> vertices);
    // The mesh argument is not used; the selection is one flag per base polygon.
    // Only the selected polygons are drawn and can be picked; a changed selection
    // is framed now when the page is visible, else when it is next shown.
    void setSelectionBasemesh(GeometryStack2::GeomStackTriangulated* geom, QVector<bool> isPolygonSelected);
    void setTransform(QMatrix4x4 pTransform);
    QMatrix4x4 transform() const { return m_transform; }
    // Emits rigidEnable(isEnabled and at least three markers on each side, equally many).
    void setRigidEnabled(bool isEnabled);
    void onVisualParamsChange(PluginGLVisualParams params);
    void updateWidget() override;
    void fitToView() override;
    void onEnter();
    void onLeave();

signals:
    void openPresetDialog(QPoint dialogPos);
    void enterSend(QWidget* widget);           // never emitted
    void leaveSend(QWidget* widget);           // never emitted
    void presetButtonClicked(int buttonIndex); // never emitted
    void rigidChecked(bool checked);
    void scaleChecked(bool checked);
    void rigidEnable(bool isEnabled);
    void computeClicked();
    void doneClicked(); // never emitted

private:
    void showPoints(Velm::VGLPoints* markers, Velm::VGLLabels* labels, const QVector<QVector3D>& positions);

    Velm::HGLGeom* m_baseSurface = nullptr;
    Velm::HGLGeom* m_freePolygons = nullptr;
    Velm::HGLGeom* m_scanSurface = nullptr;
    QVector<bool> m_flaggedPolygons;
    Velm::VGLGlyphAtlas* m_atlas = nullptr;
    Velm::VGLPoints* m_floatingMarkers = nullptr;
    Velm::VGLLabels* m_floatingLabels = nullptr;
    Velm::VGLPoints* m_fixedMarkers = nullptr;
    Velm::VGLLabels* m_fixedLabels = nullptr;
    Velm::VGLDots* m_nodes = nullptr;
    PluginWrappingBar* m_bar = nullptr;
    const GeometryStack2::GeomStackTriangulated* m_basemesh;
    // The base mesh as drawn, in its own frame: the current positions and the
    // polygons shown (selected, fitted or not); the framing box is made of them.
    QVector<QVector3D> m_baseVertices;
    QVector<bool> m_shownPolygons;
    Velm::VBoundingBox m_scanBox;
    QMatrix4x4 m_transform;
};

} // namespace VelmPlugin
