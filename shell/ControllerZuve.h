// The controller of zuve mode: builds the wizard that ends in the base mesh wrapped
// onto the scan, wires its pages to each other, to the scene data and to the window,
// runs the checks of the two meshes once, and writes the result back into the base
// mesh's GoZ file on Done (in the numbering of the host's file, whatever the repair
// changed).
//
// Pages: "Repair Geometry" (only after a repair), then "Select Points" and "Wrapping"
// for a base mesh of one component, or "Select Component", "Select Points", "Wrapping"
// and "Fit Components" for several. Every container exists whatever the wizard shows.
//
// Owns its page containers (deleted in reverse order of creation, after any running
// wrapping, lattice or symmetry-detection worker has been cancelled and its thread has
// ended); borrows the window, camera, GPU meshes and scene data. GUI thread only.
#pragma once

#include "shell/ControllerBase.h"

#include <QStringList>

namespace VelmPlugin {

class HPluginComponentSelection;
class HPluginLattice;
class HPluginPointSelection;
class HPluginRepairGeom;
class HPluginWrapping;
class PluginSharedData;
class PluginSharedDataZBrush;

class ControllerZuve : public ControllerBase
{
    Q_OBJECT

public:
    // sharedData is the application's PluginSharedDataZBrush.
    ControllerZuve(QWidget* window, QOpenGLContext* context, QSurface* surface, Velm::VCamera3D* camera,
                   Velm::VGLSharedGeometry* basemeshGeometry, Velm::VGLSharedGeometry* scanGeometry,
                   Velm::HGLViewportFactory* viewportFactory, QStringList subtoolPaths, PluginSharedData* sharedData,
                   QObject* parent = nullptr);
    ~ControllerZuve() override;

    bool saveResult() override;
    // Cancels a running wrapping, lattice deformation or symmetry detection and waits
    // until its thread has ended, which takes a few steps of whatever loop it runs (a
    // wrap's CHOLMOD factorisation under way cannot be interrupted). Its result is
    // dropped and no message is shown.
    void stopWork() override;
    // Cancels the same work without waiting for it.
    void requestStop() override;

    HPluginRepairGeom* repairPage() const { return m_repairPage; }
    HPluginComponentSelection* componentPage() const { return m_componentPage; }
    HPluginPointSelection* pointPage() const { return m_pointPage; }
    HPluginWrapping* wrappingPage() const { return m_wrappingPage; }
    HPluginLattice* latticePage() const { return m_latticePage; }

private:
    void connectPages();
    void addPages();
    void checkMeshes();
    bool isWorking() const;

    Velm::VCamera3D* m_camera = nullptr;
    QStringList m_subtoolPaths;
    PluginSharedDataZBrush* m_sharedData = nullptr;
    HPluginRepairGeom* m_repairPage = nullptr;
    HPluginComponentSelection* m_componentPage = nullptr;
    HPluginPointSelection* m_pointPage = nullptr;
    HPluginWrapping* m_wrappingPage = nullptr;
    HPluginLattice* m_latticePage = nullptr;
};

} // namespace VelmPlugin
