/*
 * Builds the five wizard pages over one set of scene data and connects them by signals. The chosen
 * component goes as a polygon mask to the wrapping, point and lattice controllers; wrapped
 * vertices go to the scene data and on to the lattice, whose own result enters the scene data
 * through the same slot. saveResult then writes from the scene data and asks no page. Stopping
 * cancels the running jobs and keeps handling events until isWorking reports none.
 */
#include "shell/ControllerZuve.h"

#include "exchange/PluginSharedDataZBrush.h"
#include "exchange/ZuveChecks.h"
#include "exchange/ZuveResult.h"
#include "modules/components/PluginComponentSelectionController.h"
#include "modules/components/PluginComponentSelectionWidget.h"
#include "modules/lattice/PluginLatticeController.h"
#include "modules/lattice/PluginLatticeWidget.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"
#include "modules/repair/PluginRepairGeomWidget.h"
#include "modules/wrapping/PluginWrappingController.h"
#include "modules/wrapping/PluginWrappingWidget.h"
#include "shell/HPluginComponentSelection.h"
#include "shell/HPluginLattice.h"
#include "shell/HPluginPointSelection.h"
#include "shell/HPluginRepairGeom.h"
#include "shell/HPluginWrapping.h"
#include "shell/WindowMain.h"

#include <QCoreApplication>
#include <QTimer>

namespace VelmPlugin {

ControllerZuve::ControllerZuve(QWidget* window, QOpenGLContext* context, QSurface* surface, Velm::VCamera3D* camera,
                               Velm::VGLSharedGeometry* basemeshGeometry, Velm::VGLSharedGeometry* scanGeometry,
                               Velm::HGLViewportFactory* viewportFactory, QStringList subtoolPaths,
                               PluginSharedData* sharedData, QObject* parent)
    : ControllerBase(window, context, surface, parent), m_camera(camera), m_subtoolPaths(subtoolPaths),
      m_sharedData(static_cast<PluginSharedDataZBrush*>(sharedData))
{
    const QString styleSheet = window->styleSheet();
    m_repairPage =
        new HPluginRepairGeom(m_sharedData, basemeshGeometry, context, surface, viewportFactory, camera, styleSheet);
    m_componentPage = new HPluginComponentSelection(sharedData, basemeshGeometry, context, surface, viewportFactory,
                                                    camera, styleSheet);
    m_pointPage = new HPluginPointSelection(sharedData, basemeshGeometry, scanGeometry, context, surface,
                                            viewportFactory, camera, styleSheet);
    m_wrappingPage = new HPluginWrapping(sharedData, basemeshGeometry, scanGeometry, context, surface, viewportFactory,
                                         camera, styleSheet);
    m_latticePage = new HPluginLattice(sharedData, basemeshGeometry, scanGeometry, context, surface, viewportFactory,
                                       camera, styleSheet);
    // connectPages reads the controllers and widgets of all five pages without a null check, so it
    // has to follow their creation. checkMeshes needs the wrapping page as well, to switch
    // wrapping off.
    connectPages();
    addPages();
    checkMeshes();
    m_window->updateWidgets();
}

ControllerZuve::~ControllerZuve()
{
    // Must run while the pages still exist, since isWorking and requestStop read their
    // controllers. The deletes below do not clear the pointers, so neither may be called after
    // them.
    stopWork();
    delete m_latticePage;
    delete m_wrappingPage;
    delete m_pointPage;
    delete m_componentPage;
    delete m_repairPage;
}

void ControllerZuve::connectPages()
{
    PluginComponentSelectionController* components = m_componentPage->controller();
    PluginPointCorrespondenceController* points = m_pointPage->controller();
    PluginWrappingController* wrapping = m_wrappingPage->controller();
    PluginLatticeController* lattice = m_latticePage->controller();
    PluginWrappingWidget* wrappingWidget = m_wrappingPage->widget();
    PluginLatticeWidget* latticeWidget = m_latticePage->widget();
    PluginPointCorrespondenceWidget* pointsWidget = m_pointPage->widget();

    connect(components, &PluginComponentSelectionController::haveSetPoints, points,
            &PluginPointCorrespondenceController::onHaveSetPoints);
    connect(components, &PluginComponentSelectionController::toClearPoints, points,
            &PluginPointCorrespondenceController::fullClearPoints);
    connect(components, &PluginComponentSelectionController::componentChanged, wrapping,
            &PluginWrappingController::setSelectedPolygons);
    connect(components, &PluginComponentSelectionController::componentChanged, points,
            &PluginPointCorrespondenceController::setSelectedPolygons);
    connect(components, &PluginComponentSelectionController::componentChanged, lattice,
            &PluginLatticeController::setSelectedPolygons);
    // Results reach the scene data before anyone else hears of them.
    connect(wrapping, &PluginWrappingController::sendWrappedVertices, m_sharedData,
            &PluginSharedData::setVerticesWrapped);
    // The lattice delivers into the same slot as the wrapping, so saveResult needs no case of its
    // own for it.
    connect(lattice, &PluginLatticeController::latticeFinished, m_sharedData, &PluginSharedData::setVerticesWrapped);
    // Qt calls the slots of a signal in the order they were connected, so this must stay below the
    // scene data's connection to sendWrappedVertices.
    connect(wrapping, &PluginWrappingController::sendWrappedVertices, lattice,
            &PluginLatticeController::updateWrappedVertices);
    connect(wrappingWidget, &PluginContextWidget::setError, m_window, &WindowMain::onSetError);
    connect(wrappingWidget, &PluginContextWidget::clearError, m_window, &WindowMain::onClearError);
    connect(latticeWidget, &PluginContextWidget::setError, m_window, &WindowMain::onSetError);
    connect(latticeWidget, &PluginContextWidget::clearError, m_window, &WindowMain::onClearError);
    // A wrapping result made stale by new points is told on the point page at the
    // change: Done there would otherwise write the unwrapped base mesh unannounced.
    connect(pointsWidget, &PluginContextWidget::setError, m_window, &WindowMain::onSetError);
    connect(pointsWidget, &PluginContextWidget::clearError, m_window, &WindowMain::onClearError);
    connect(wrapping, &PluginWrappingController::resultDiscarded, pointsWidget,
            &PluginPointCorrespondenceWidget::showNotice);
    // Has to follow the componentChanged connections, because a signal sent before its connection
    // is made is lost. For a base mesh of one component the selection page is not shown, so no
    // choice by the user would supply the mask later.
    components->sendCurrentComponent();
    connect(points, &PluginPointCorrespondenceController::symmDetectStarted, m_window, &WindowMain::barLock);
    connect(points, &PluginPointCorrespondenceController::symmDetectFinished, m_window, &WindowMain::barUnlock);
    connect(wrapping, &PluginWrappingController::wrappingStarted, m_window, &WindowMain::barLock);
    connect(wrapping, &PluginWrappingController::wrappingFinish, m_window, &WindowMain::unlockDone);
    connect(wrapping, &PluginWrappingController::wrappingFinish, m_window, &WindowMain::barUnlock);
    // Within this class only the end of a wrapping unlocks the lattice page, which works on from
    // the wrapped vertices.
    connect(wrapping, &PluginWrappingController::wrappingFinish, latticeWidget, &PluginLatticeWidget::widgetUnlock);
    connect(lattice, &PluginLatticeController::latticeStarted, m_window, &WindowMain::barLock);
    // Connected after the scene data's slot for the same signal, so the vertices are handed over
    // before the bar is unlocked.
    connect(lattice, &PluginLatticeController::latticeFinished, m_window, &WindowMain::barUnlock);
    // The View settings go to all five widgets, also those of pages that addPages leaves out.
    connect(this, &ControllerBase::updateVisualParams, m_repairPage->widget(),
            &PluginRepairGeomWidget::onVisualParamsChange);
    connect(this, &ControllerBase::updateVisualParams, m_componentPage->widget(),
            &PluginComponentSelectionWidget::onVisualParamsChange);
    connect(this, &ControllerBase::updateVisualParams, m_pointPage->widget(),
            &PluginPointCorrespondenceWidget::onVisualParamsChange);
    connect(this, &ControllerBase::updateVisualParams, wrappingWidget, &PluginWrappingWidget::onVisualParamsChange);
    connect(this, &ControllerBase::updateVisualParams, latticeWidget, &PluginLatticeWidget::onVisualParamsChange);
}

void ControllerZuve::addPages()
{
    if (!m_sharedData->isBasemeshManifold())
        m_window->addModule(m_repairPage->contextWidget());
    // One count decides both optional pages, since fitting the other components makes sense only
    // where there are others. A non-manifold base mesh with three components gets all five pages;
    // a manifold one with a single component gets just points and wrapping.
    const bool severalComponents = m_componentPage->controller()->componentCount() > 1;
    if (severalComponents)
        m_window->addModule(m_componentPage->contextWidget());
    m_window->addModule(m_pointPage->contextWidget());
    m_window->addModule(m_wrappingPage->contextWidget());
    if (severalComponents)
        m_window->addModule(m_latticePage->contextWidget());
}

void ControllerZuve::checkMeshes()
{
    // Index 0 is the base mesh and 1 the scan. Both are dereferenced, so they must be loaded
    // before this controller is built.
    const ZuveInputCheck check = checkZuveInputs(*m_sharedData->geometry(0), *m_sharedData->geometry(1));
    if (check.baseFinerThanScan)
        m_window->setError(1);
    // The two checks are independent. A base mesh finer than the scan is only reported, while
    // meshes that do not intersect also lose the wrapping; when both hold, setError(0) is called
    // last.
    if (check.noIntersection) {
        m_window->setError(0);
        m_wrappingPage->controller()->setZuveAvailable(false);
    }
}

// Covers the same three jobs that requestStop cancels. A new kind of job has to be added to both:
// missing here, stopWork would not wait for it; missing there, stopWork would wait for it to
// finish uncancelled.
bool ControllerZuve::isWorking() const
{
    PluginWrappingController* wrapping = m_wrappingPage ? m_wrappingPage->controller() : nullptr;
    PluginLatticeController* lattice = m_latticePage ? m_latticePage->controller() : nullptr;
    PluginPointCorrespondenceController* points = m_pointPage ? m_pointPage->controller() : nullptr;
    return (wrapping && wrapping->isWrapping()) || (lattice && lattice->isRunning())
           || (points && points->isDetectingSymmetry());
}

// Calls the three cancels without asking which job runs, so each of them has to accept a call
// while idle.
void ControllerZuve::requestStop()
{
    if (m_wrappingPage && m_wrappingPage->controller())
        m_wrappingPage->controller()->cancelWrapping();
    if (m_latticePage && m_latticePage->controller())
        m_latticePage->controller()->cancelRun();
    if (m_pointPage && m_pointPage->controller())
        m_pointPage->controller()->cancelSymmetryDetection();
}

void ControllerZuve::stopWork()
{
    // A worker's result must not arrive at a page that is gone, nor the process end
    // under a worker's thread: all are asked to stop, which they do within a step of
    // their work, and their threads are waited for. Each worker hands its result over
    // through a blocking call into this thread, so the wait runs this thread's events
    // (user input held back) until every thread has ended; a plain wait would never
    // end. Events are processed directly: a local event loop would not even start
    // while an exit of the application is pending.
    if (!isWorking())
        return;
    requestStop();
    // WaitForMoreEvents sleeps until an event comes, and a thread may end without one. The 10 ms
    // tick makes the loop test isWorking again about a hundred times a second.
    QTimer wake; // each wait below ends at least this often
    wake.start(10);
    // Events other than user input are still delivered, so the slots connected in connectPages can
    // run inside this loop.
    while (isWorking())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

bool ControllerZuve::saveResult()
{
    // Only the first subtool is written: "C:/work/head" becomes "C:/work/head.GoZ".
    const QString path = m_subtoolPaths.value(0) + QStringLiteral(".GoZ");
    const ZuveSaveResult result = saveZuveResult(*m_sharedData, path);
    if (!result.ok)
        showCriticalError(result.message);
    return result.ok;
}

} // namespace VelmPlugin
