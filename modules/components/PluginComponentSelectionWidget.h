#pragma once
// View of the component-selection page: the base mesh in a viewport of its
// own, the chosen component drawn again over it (half transparent, unlit,
// white wireframe) in the overlay layer, the page's top bar above. The
// combo box's choices are passed on as componentIndChanged; the controller
// decides and shows its decision with setCurrentComponentIndex and
// setSelection.
//
// Ownership: owns its camera copy, viewport, navigation context and both mesh
// displays; borrows the base mesh and its shared GPU copy (both outlive the
// view), the bar (kept in this widget's layout), the shared context and
// surface. Threads: GUI thread; GL changes make the shared context current.
// Failure: a mask of another length than the polygon count is refused by the
// mesh display (warning, highlight unchanged).

#include "bounds/VBoundingBox.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginGLVisualParams.h"

#include <QVector>

namespace Velm {
class HGLGeom;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginComponentsBar;

class PluginComponentSelectionWidget : public PluginContextWidget
{
    Q_OBJECT

public:
    PluginComponentSelectionWidget(GeometryStack2::GeomStackTriangulated* baseMesh,
                                   Velm::VGLSharedGeometry* sharedGeometry, QOpenGLContext* context, QSurface* surface,
                                   const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                                   PluginComponentsBar* bar, QWidget* parent = nullptr);
    ~PluginComponentSelectionWidget() override;

    void setComponentCount(int count);
    void setCurrentComponentIndex(int index);
    // The bar's current index; nothing calls it.
    int currentComponentIndex() const;
    void setSelection(const QVector<bool>& isPolygonSelected);
    // Asks whether the placed points may be reset; the clicked button
    // (QMessageBox::Ok is the only consent).
    int askResetPoints();

    Velm::HGLViewport* viewport() const { return m_glViewport; }
    Velm::VCamera3D* camera() const { return m_camera; }
    Velm::HGLGeom* baseGeom() const { return m_baseGeom; }
    Velm::HGLGeom* highlightGeom() const { return m_highlightGeom; }

public slots:
    void updateWidget() override;
    void fitToView() override;
    void onVisualParamsChange(PluginGLVisualParams params);

signals:
    void componentIndChanged(int componentInd);

private:
    GeometryStack2::GeomStackTriangulated* m_baseMesh;
    Velm::HGLGeom* m_baseGeom = nullptr;
    Velm::HGLGeom* m_highlightGeom = nullptr;
    PluginComponentsBar* m_bar;
    Velm::VBoundingBox m_boundingBox;
};

} // namespace VelmPlugin
