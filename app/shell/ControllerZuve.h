// The controller of zuve mode: builds the wizard that ends in the base mesh wrapped
// onto the scan, wires its pages to each other, to the scene data and to the window,
// runs the checks of the two meshes once, and writes the result back into the base
// mesh's GoZ file on Done (in the numbering of the host's file, whatever the repair
// changed).
//
// Pages: "Select Points" and "Wrapping", the whole base mesh being the one part that is
// wrapped. The component, repair and lattice pages join the wizard here once they exist.
//
// Owns its page containers (deleted in reverse order of creation); borrows the window,
// camera, GPU meshes and scene data. GUI thread only.
#pragma once

#include "app/shell/ControllerBase.h"

#include <QStringList>

namespace Velm {
class HGLViewportFactory;
class VCamera3D;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class HPluginPointSelection;
class HPluginWrapping;
class PluginSharedData;

class ControllerZuve : public ControllerBase
{
    Q_OBJECT

public:
    ControllerZuve(QWidget* window, QOpenGLContext* context, QSurface* surface, Velm::VCamera3D* camera,
                   Velm::VGLSharedGeometry* basemeshGeometry, Velm::VGLSharedGeometry* scanGeometry,
                   Velm::HGLViewportFactory* viewportFactory, QStringList subtoolPaths, PluginSharedData* sharedData,
                   QObject* parent = nullptr);
    ~ControllerZuve() override;

    bool saveResult() override;
    // Waits, within a bound, for a running wrapping to end.
    void stopWork() override;

    HPluginPointSelection* pointPage() const { return m_pointPage; }
    HPluginWrapping* wrappingPage() const { return m_wrappingPage; }

private:
    void checkMeshes();

    Velm::VCamera3D* m_camera = nullptr;
    QStringList m_subtoolPaths;
    PluginSharedData* m_sharedData = nullptr;
    HPluginPointSelection* m_pointPage = nullptr;
    HPluginWrapping* m_wrappingPage = nullptr;
};

} // namespace VelmPlugin
