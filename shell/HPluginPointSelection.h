// The container of the point-correspondence page ("Select Points"): the page's bar,
// its two side views and its controller over the base mesh and the scan. Every list
// change of the page is stored in the scene data (base side first, then scan side)
// before the scene data's selectedPointsChanged() tells the wrapping page. Undo and
// Redo are the platform's standard keys on the page.
//
// Owns the controller and the widget (the bar goes with the widget, whose layout holds
// it); borrows the scene data, meshes and GL objects. GUI thread only.
#pragma once

#include "mesh/VPointOnTriangle.h"
#include "shell/ModuleContainer.h"

#include <QVector>

namespace VelmPlugin {

class PluginPointCorrespondenceBar;
class PluginPointCorrespondenceController;
class PluginPointCorrespondenceWidget;
class PluginSharedData;

class HPluginPointSelection : public ModuleContainer
{
    Q_OBJECT

public:
    HPluginPointSelection(PluginSharedData* sharedData, Velm::VGLSharedGeometry* basemeshGeometry,
                          Velm::VGLSharedGeometry* scanGeometry, QOpenGLContext* context, QSurface* surface,
                          Velm::HGLViewportFactory* viewportFactory, Velm::VCamera3D* camera, const QString& styleSheet,
                          QWidget* parent = nullptr);
    ~HPluginPointSelection() override;

    PluginContextWidget* contextWidget() const override;
    PluginContextController* contextController() const override;
    PluginPointCorrespondenceController* controller() const { return m_controller; }
    PluginPointCorrespondenceWidget* widget() const { return m_widget; }

protected slots:
    void saveSelectedPoints(QVector<Velm::VPointOnTriangle> pointsFloating3D,
                            QVector<Velm::VPointOnTriangle> pointsFixed);

private:
    PluginPointCorrespondenceController* m_controller = nullptr;
    PluginPointCorrespondenceWidget* m_widget = nullptr;
    PluginPointCorrespondenceBar* m_bar = nullptr;
    PluginSharedData* m_sharedData = nullptr;
};

} // namespace VelmPlugin
