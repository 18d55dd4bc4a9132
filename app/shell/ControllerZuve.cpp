/*
 * Creates the point selection and wrapping pages, connects their controllers to the window and the
 * scene data, and checks the two meshes once at the end of construction. While symmetry detection
 * or wrapping runs, the window's bar is locked through the started and finished signals. A
 * finished wrapping stores its vertices in the shared data, from which saveResult() later writes
 * the file. Destruction first waits for a running wrapping and only then deletes the pages.
 */
#include "app/shell/ControllerZuve.h"

#include "app/PluginSharedDataZBrush.h"
#include "app/WindowMain.h"
#include "app/ZuveChecks.h"
#include "app/ZuveResult.h"
#include "app/shell/HPluginPointSelection.h"
#include "app/shell/HPluginWrapping.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"
#include "modules/wrapping/PluginWrappingController.h"
#include "modules/wrapping/PluginWrappingWidget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace VelmPlugin {

ControllerZuve::ControllerZuve(QWidget* window, QOpenGLContext* context, QSurface* surface, Velm::VCamera3D* camera,
                               Velm::VGLSharedGeometry* basemeshGeometry, Velm::VGLSharedGeometry* scanGeometry,
                               Velm::HGLViewportFactory* viewportFactory, QStringList subtoolPaths,
                               PluginSharedData* sharedData, QObject* parent)
    : ControllerBase(window, context, surface, parent), m_camera(camera), m_subtoolPaths(subtoolPaths),
      m_sharedData(sharedData)
{
    // The cast is unchecked: the window passed in must be a WindowMain.
    auto* mainWindow = static_cast<WindowMain*>(window);
    m_pointPage = new HPluginPointSelection(sharedData, basemeshGeometry, scanGeometry, context, surface,
                                            viewportFactory, camera, mainWindow->styleSheet());
    m_wrappingPage = new HPluginWrapping(sharedData, basemeshGeometry, scanGeometry, context, surface, viewportFactory,
                                         camera, mainWindow->styleSheet());
    PluginPointCorrespondenceController* points = m_pointPage->controller();
    PluginWrappingController* wrapping = m_wrappingPage->controller();
    PluginWrappingWidget* wrappingWidget = m_wrappingPage->widget();

    // Wrapped positions reach the scene data before anyone else hears of them.
    connect(wrapping, &PluginWrappingController::sendWrappedVertices, sharedData,
            &PluginSharedData::setVerticesWrapped);
    connect(wrappingWidget, &PluginContextWidget::setError, mainWindow, &WindowMain::onSetError);
    connect(wrappingWidget, &PluginContextWidget::clearError, mainWindow, &WindowMain::onClearError);
    connect(points, &PluginPointCorrespondenceController::symmDetectStarted, mainWindow, &WindowMain::barLock);
    connect(points, &PluginPointCorrespondenceController::symmDetectFinished, mainWindow, &WindowMain::barUnlock);
    connect(wrapping, &PluginWrappingController::wrappingStarted, mainWindow, &WindowMain::barLock);
    // Qt calls directly connected slots in the order of connection, so unlockDone runs before
    // barUnlock; keep the two lines in this order.
    connect(wrapping, &PluginWrappingController::wrappingFinish, mainWindow, &WindowMain::unlockDone);
    connect(wrapping, &PluginWrappingController::wrappingFinish, mainWindow, &WindowMain::barUnlock);
    connect(this, &ControllerBase::updateVisualParams, m_pointPage->widget(),
            &PluginPointCorrespondenceWidget::onVisualParamsChange);
    connect(this, &ControllerBase::updateVisualParams, wrappingWidget, &PluginWrappingWidget::onVisualParamsChange);

    // Without a component page the whole base mesh is the part that is wrapped.
    const QVector<bool> wholeMesh(sharedData->geometry(0)->polygonCount(), true);
    // One flag per base polygon, all true. Both controllers get the same selection, so points and
    // wrapping work on the same part.
    wrapping->setSelectedPolygons(wholeMesh);
    points->setSelectedPolygons(wholeMesh);

    mainWindow->addModule(m_pointPage->contextWidget());
    mainWindow->addModule(m_wrappingPage->contextWidget());
    // Runs after the connections and after both pages are added, because it reports to the window
    // and may switch wrapping off in the page's controller.
    checkMeshes();
    mainWindow->updateWidgets();
}

ControllerZuve::~ControllerZuve()
{
    // Must come before the deletes, since the loop inside asks the wrapping page's controller for
    // its state.
    stopWork();
    delete m_wrappingPage;
    delete m_pointPage;
}

void ControllerZuve::stopWork()
{
    // The worker cannot be interrupted; its result must not arrive at a page that is
    // gone, nor the process end under it. Give it a bounded time to finish.
    QDeadlineTimer deadline(60000);
    while (m_wrappingPage && m_wrappingPage->controller()->isWrapping() && !deadline.hasExpired()) {
        // Keeps events flowing so that the end of the wrapping can be delivered to this thread,
        // while user input is held back and cannot start anything new. The call returns as soon as
        // no events are pending, so the short sleep below keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(10);
    }
}

void ControllerZuve::checkMeshes()
{
    auto* mainWindow = static_cast<WindowMain*>(m_window);
    const GeometryStack2::GeomStackTriangulated* base = m_sharedData->geometry(0);
    const GeometryStack2::GeomStackTriangulated* scan = m_sharedData->geometry(1);
    // A base with more polygons than the scan is only reported; wrapping stays available.
    if (base->polygonCount() > scan->polygonCount())
        mainWindow->setError(1);
    // Meshes whose boxes do not meet also disable wrapping. Both conditions can hold at once, and
    // then error 0 is set after error 1.
    if (!boundingBoxesIntersect(base->vertices, scan->vertices)) {
        mainWindow->setError(0);
        m_wrappingPage->controller()->setZuveAvailable(false);
    }
}

bool ControllerZuve::saveResult()
{
    // The first subtool path is the base mesh; value(0) gives an empty string for an empty list
    // instead of failing an assertion.
    const QString path = m_subtoolPaths.value(0) + QStringLiteral(".GoZ");
    // Unchecked cast: this mode has to be given the ZBrush variant of the shared data.
    auto* data = static_cast<PluginSharedDataZBrush*>(m_sharedData);
    const ZuveSaveResult result = saveZuveResult(*data, path);
    // The message is shown here, so the caller only needs the returned flag.
    if (!result.ok)
        showCriticalError(result.message);
    return result.ok;
}

} // namespace VelmPlugin
