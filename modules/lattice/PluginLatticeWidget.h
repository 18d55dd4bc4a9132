#pragma once
// View of the lattice page ("Fit Components"): the scan in the scene and the
// base mesh over it, slightly transparent in the overlay layer, at the
// positions the controller hands over (the wrapping result or the lattice
// result) with the wrapping's alignment as model matrix. Passes the bar's
// switch and count on, queued, as useLatticeChanged and
// neigboursCountChanged; entering the page emits enterCompute.
//
// Ownership: owns its camera copy, viewport, navigation context and both mesh
// displays; borrows the meshes' shared GPU copies (which outlive the view),
// the bar (kept in this widget's layout), the shared context and surface.
// Threads: GUI thread; GL changes make the shared context current. Failure:
// vertex lists of another length than the base mesh are refused (warning,
// view unchanged).

#include "bounds/VBoundingBox.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginGLVisualParams.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

namespace Velm {
class HGLGeom;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class PluginLatticeBar;

class PluginLatticeWidget : public PluginContextWidget
{
    Q_OBJECT

public:
    PluginLatticeWidget(const GeometryStack2::GeomStackTriangulated* baseMesh, Velm::VGLSharedGeometry* baseGeometry,
                        Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                        const Velm::HGLViewportFactory& viewportFactory, const Velm::VCamera3D& camera,
                        PluginLatticeBar* bar, QWidget* parent = nullptr);
    ~PluginLatticeWidget() override;

    void setTransform(const QMatrix4x4& matrix);
    // The bar is enabled when not locked.
    void setLocked(bool locked);

    Velm::HGLViewport* viewport() const { return m_glViewport; }
    Velm::VCamera3D* camera() const { return m_camera; }
    Velm::HGLGeom* baseGeom() const { return m_baseGeom; }
    Velm::HGLGeom* scanGeom() const { return m_scanGeom; }
    QMatrix4x4 modelMatrix() const { return m_modelMatrix; }
    // The base-mesh positions shown.
    const QVector<QVector3D>& shownVertices() const { return m_shownVertices; }

public slots:
    void overrideVertices(QVector<QVector3D> vertices);
    // Kept for the wiring of the wrapping page's end; they do nothing.
    void widgetLock();
    void widgetUnlock();
    void updateWidget() override;
    void fitToView() override;
    void onVisualParamsChange(PluginGLVisualParams params);
    // Emits neigboursCountChanged; nothing is wired to it.
    void onLatticeEdited(int value);
    void onEnter();

signals:
    void neigboursCountChanged(int count);
    void useLatticeChanged(bool isChecked);
    void enterCompute();

private:
    PluginLatticeBar* m_bar;
    Velm::HGLGeom* m_baseGeom = nullptr;
    Velm::HGLGeom* m_scanGeom = nullptr;
    Velm::VBoundingBox m_boundingBox;
    QMatrix4x4 m_modelMatrix;
    QVector<QVector3D> m_shownVertices;
};

} // namespace VelmPlugin
