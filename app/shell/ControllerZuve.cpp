#include "app/shell/ControllerZuve.h"

#include "app/PluginSharedDataZBrush.h"
#include "app/WindowMain.h"
#include "app/ZuveChecks.h"
#include "app/ZuveResult.h"
#include "app/shell/HPluginPointSelection.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceController.h"
#include "modules/pointcorrespondence/PluginPointCorrespondenceWidget.h"

namespace VelmPlugin {

ControllerZuve::ControllerZuve(QWidget* window, QOpenGLContext* context, QSurface* surface, Velm::VCamera3D* camera,
                               Velm::VGLSharedGeometry* basemeshGeometry, Velm::VGLSharedGeometry* scanGeometry,
                               Velm::HGLViewportFactory* viewportFactory, QStringList subtoolPaths,
                               PluginSharedData* sharedData, QObject* parent)
    : ControllerBase(window, context, surface, parent),
      m_camera(camera),
      m_subtoolPaths(subtoolPaths),
      m_sharedData(sharedData)
{
    auto* mainWindow = static_cast<WindowMain*>(window);
    m_pointPage = new HPluginPointSelection(sharedData, basemeshGeometry, scanGeometry, context, surface,
                                           viewportFactory, camera, mainWindow->styleSheet());

    connect(m_pointPage->controller(), &PluginPointCorrespondenceController::symmDetectStarted, mainWindow,
            &WindowMain::barLock);
    connect(m_pointPage->controller(), &PluginPointCorrespondenceController::symmDetectFinished, mainWindow,
            &WindowMain::barUnlock);
    connect(this, &ControllerBase::updateVisualParams, m_pointPage->widget(),
            &PluginPointCorrespondenceWidget::onVisualParamsChange);

    mainWindow->addModule(m_pointPage->contextWidget());
    checkMeshes();
    mainWindow->updateWidgets();
}

ControllerZuve::~ControllerZuve()
{
    delete m_pointPage;
}

void ControllerZuve::checkMeshes()
{
    auto* mainWindow = static_cast<WindowMain*>(m_window);
    const GeometryStack2::GeomStackTriangulated* base = m_sharedData->geometry(0);
    const GeometryStack2::GeomStackTriangulated* scan = m_sharedData->geometry(1);
    if (base->polygonCount() > scan->polygonCount())
        mainWindow->setError(1);
    if (!boundingBoxesIntersect(base->vertices, scan->vertices))
        mainWindow->setError(0);
}

bool ControllerZuve::saveResult()
{
    const QString path = m_subtoolPaths.value(0) + QStringLiteral(".GoZ");
    auto* data = static_cast<PluginSharedDataZBrush*>(m_sharedData);
    const ZuveSaveResult result = saveZuveResult(*data, path);
    if (!result.ok)
        showCriticalError(result.message);
    return result.ok;
}

} // namespace VelmPlugin
