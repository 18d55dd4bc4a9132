#pragma once
// View of the geometry-repair page: the base mesh in a viewport of its own
// with what the repair at loading found drawn over it in the overlay layer:
// singular vertices as orange dots, isolated vertices as white dots,
// non-manifold edges as yellow lines and the edges of invalid polygons as
// orange-red lines. It computes and changes nothing; the View menu's switches
// reach the mesh only.
//
// The four lists are in base-mesh coordinates; the two edge lists hold
// consecutive endpoint pairs (an odd last entry is not drawn).
//
// Ownership: owns its camera copy, viewport, navigation context, mesh display
// and overlays; borrows the base mesh and its shared GPU copy (both outlive
// the view), the bar (kept in this widget's layout), the shared context and
// surface. Threads: GUI thread; GL changes make the shared context current.

#include "bounds/VBoundingBox.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginGLVisualParams.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {
class HGLGeom;
class VGLDots;
class VGLLines;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginRepairGeomBar;

class PluginRepairGeomWidget : public PluginContextWidget
{
    Q_OBJECT

public:
    PluginRepairGeomWidget(const QVector<QVector3D>& singularVertices, const QVector<QVector3D>& isolatedVertices,
                           const QVector<QVector3D>& nonManifoldEdges, const QVector<QVector3D>& invalidPolygonEdges,
                           GeometryStack2::GeomStackTriangulated* baseMesh, Velm::VGLSharedGeometry* sharedGeometry,
                           QOpenGLContext* context, QSurface* surface, const Velm::HGLViewportFactory& viewportFactory,
                           const Velm::VCamera3D& camera, PluginRepairGeomBar* bar, QWidget* parent = nullptr);
    ~PluginRepairGeomWidget() override;

    Velm::HGLViewport* viewport() const { return m_glViewport; }
    Velm::VCamera3D* camera() const { return m_camera; }
    Velm::HGLGeom* baseGeom() const { return m_baseGeom; }
    const Velm::VGLDots* singularDots() const { return m_singularDots; }
    const Velm::VGLDots* isolatedDots() const { return m_isolatedDots; }
    const Velm::VGLLines* nonManifoldLines() const { return m_nonManifoldLines; }
    const Velm::VGLLines* invalidPolygonLines() const { return m_invalidPolygonLines; }

public slots:
    void updateWidget() override;
    void fitToView() override;
    void onVisualParamsChange(PluginGLVisualParams params);

private:
    Velm::HGLGeom* m_baseGeom = nullptr;
    Velm::VGLDots* m_singularDots = nullptr;
    Velm::VGLDots* m_isolatedDots = nullptr;
    Velm::VGLLines* m_nonManifoldLines = nullptr;
    Velm::VGLLines* m_invalidPolygonLines = nullptr;
    Velm::VBoundingBox m_boundingBox;
    QMatrix4x4 m_modelMatrix;
};

} // namespace VelmPlugin
