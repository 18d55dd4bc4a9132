#include "shell/ControllerTexture.h"

#include "exchange/PluginSharedDataZBrush.h"
#include "exchange/TextureResult.h"
#include "modules/texture/PluginTextureController.h"
#include "modules/texture/PluginTextureWidget.h"
#include "shell/HPluginTexture.h"
#include "shell/WindowMain.h"

#include <QDebug>
#include <QMessageBox>

namespace VelmPlugin {

ControllerTexture::ControllerTexture(QWidget* window, QOpenGLContext* context, QSurface* surface,
                                     Velm::VCamera3D* camera, Velm::VGLSharedGeometry* basemeshGeometry,
                                     Velm::VGLSharedGeometry* scanGeometry, Velm::HGLViewportFactory* viewportFactory,
                                     QStringList subtoolPaths, PluginSharedData* sharedData, QObject* parent)
    : ControllerBase(window, context, surface, parent), m_camera(camera), m_subtoolPaths(subtoolPaths),
      m_sharedData(sharedData)
{
    auto* mainWindow = static_cast<WindowMain*>(window);
    m_texturePage = new HPluginTexture(static_cast<PluginSharedDataZBrush*>(sharedData), basemeshGeometry, scanGeometry,
                                       context, surface, viewportFactory, camera, mainWindow->styleSheet());
    PluginTextureController* texture = m_texturePage->controller();
    connect(mainWindow, &WindowMain::windowShown, m_texturePage, &ModuleContainer::windowShown);
    connect(texture, &PluginTextureController::transferStarted, mainWindow, &WindowMain::barLock);
    connect(texture, &PluginTextureController::transferFinished, mainWindow, &WindowMain::barUnlock);
    connect(texture, &PluginTextureController::updateTexture, this, &ControllerTexture::setTransferredTexture);
    connect(m_texturePage->widget(), &PluginContextWidget::setError, mainWindow, &WindowMain::onSetError);
    connect(m_texturePage->widget(), &PluginContextWidget::clearError, mainWindow, &WindowMain::onClearError);
    connect(this, &ControllerBase::updateVisualParams, m_texturePage->widget(),
            &PluginTextureWidget::onVisualParamsChange);
    mainWindow->addModule(m_texturePage->contextWidget());
    mainWindow->updateWidgets();
}

ControllerTexture::~ControllerTexture()
{
    delete m_texturePage;
}

void ControllerTexture::setTransferredTexture(QImage newTexture)
{
    static_cast<PluginSharedDataZBrush*>(m_sharedData)->setBasemeshTexture(newTexture);
    m_transferred = true;
}

bool ControllerTexture::saveResult()
{
    qDebug().noquote() << m_subtoolPaths.value(0);
    const QString path = m_subtoolPaths.value(0) + QStringLiteral("_TXTR.tif");
    const QImage texture = static_cast<PluginSharedDataZBrush*>(m_sharedData)->basemeshTexture();
    const TextureSaveResult result = saveTextureResult(texture, m_transferred, path);
    if (result.ok)
        return true;
    if (result.writeFailed) {
        showCriticalError(result.message);
        return false;
    }
    // Nothing to save yet, or nothing visible: the user can still transfer or cancel.
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setStyleSheet(windowStyleSheet());
    box.setInformativeText(result.message + QStringLiteral("\n"));
    // The window stays open after it, so the button does not say "Exit".
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return false;
}

} // namespace VelmPlugin
