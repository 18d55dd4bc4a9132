/*
 * Runs texture mode with one page: the constructor creates it, connects it and then adds it to the
 * window. A transferred image arrives in setTransferredTexture, which stores it in the scene data
 * and sets m_transferred. saveResult reads both back and leaves the writing to saveTextureResult,
 * so a Done with no transfer before it hands over the texture the scene data already held, with
 * the flag false.
 */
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
      m_sharedData(static_cast<PluginSharedDataZBrush*>(sharedData))
{
    m_texturePage = new HPluginTexture(m_sharedData, basemeshGeometry, scanGeometry, context, surface, viewportFactory,
                                       camera, m_window->styleSheet());
    PluginTextureController* texture = m_texturePage->controller();
    connect(m_window, &WindowMain::windowShown, m_texturePage, &ModuleContainer::windowShown);
    // barLock needs its barUnlock, so a transfer that has sent transferStarted must also send
    // transferFinished when it fails or is cancelled.
    connect(texture, &PluginTextureController::transferStarted, m_window, &WindowMain::barLock);
    connect(texture, &PluginTextureController::transferFinished, m_window, &WindowMain::barUnlock);
    connect(texture, &PluginTextureController::updateTexture, this, &ControllerTexture::setTransferredTexture);
    connect(m_texturePage->widget(), &PluginContextWidget::setError, m_window, &WindowMain::onSetError);
    connect(m_texturePage->widget(), &PluginContextWidget::clearError, m_window, &WindowMain::onClearError);
    connect(this, &ControllerBase::updateVisualParams, m_texturePage->widget(),
            &PluginTextureWidget::onVisualParamsChange);
    m_window->addModule(m_texturePage->contextWidget());
    m_window->updateWidgets();
}

ControllerTexture::~ControllerTexture()
{
    delete m_texturePage;
}

void ControllerTexture::requestStop()
{
    if (m_texturePage && m_texturePage->controller())
        m_texturePage->controller()->cancelWork();
}

void ControllerTexture::setTransferredTexture(QImage newTexture)
{
    m_sharedData->setBasemeshTexture(newTexture);
    // Nothing resets this, so after one transfer later saves count as transferred too.
    m_transferred = true;
}

bool ControllerTexture::saveResult()
{
    qDebug().noquote() << m_subtoolPaths.value(0);
    // The suffix goes onto the whole entry: "C:/work/head" gives "C:/work/head_TXTR.tif", so
    // entries are expected without an extension.
    const QString path = m_subtoolPaths.value(0) + QStringLiteral("_TXTR.tif");
    const QImage texture = m_sharedData->basemeshTexture();
    const TextureSaveResult result = saveTextureResult(texture, m_transferred, path);
    if (result.ok)
        return true;
    // A failed write ends here with its own message; other refusals go on to the box below. Both
    // return false, which keeps the run going.
    if (result.writeFailed) {
        showCriticalError(result.message);
        return false;
    }
    // Nothing to save yet, or nothing visible: the user can still transfer or cancel.
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    // The box has no parent to inherit a style sheet from, so it is set by hand.
    box.setStyleSheet(windowStyleSheet());
    box.setInformativeText(result.message + QStringLiteral("\n"));
    // The window stays open after it, so the button does not say "Exit".
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return false;
}

} // namespace VelmPlugin
