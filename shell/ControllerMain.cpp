#include "shell/ControllerMain.h"

#include "bounds/VBoundingBox.h"
#include "exchange/ExchangeFolderCleaning.h"
#include "exchange/MarkerFiles.h"
#include "exchange/PluginSharedDataZBrush.h"
#include "gl/HGLBackground.h"
#include "gl/HGLViewportFactory.h"
#include "gl/VCamera3D.h"
#include "gl/VGLImageTexture.h"
#include "gl/VGLSharedContext.h"
#include "gl/VGLSharedGeometry.h"
#include "kit/PluginSettings.h"
#include "shell/ControllerTexture.h"
#include "shell/ControllerZuve.h"
#include "shell/WindowMain.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>

#include <algorithm>

namespace {

// The modal warning shown when the exchange folder cleaning found foreign entries.
void showForeignFilesWarning(const QString& exchangeFolder, const QString& styleSheet)
{
    QMessageBox box;
    box.setText(QStringLiteral("Specified temporary directory\n") + exchangeFolder
                + QStringLiteral("\ncontains files non-related to Orlim plugin."));
    box.setInformativeText(QStringLiteral("Any temporary files will not be removed!"));
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("Continue"));
    box.setStyleSheet(styleSheet);
    box.exec();
}

} // namespace

namespace VelmPlugin {

void computeNearFarPlanes(float distance, float& nearPlane, float& farPlane, float minimumNear, float farFactor,
                          float nearDivisor)
{
    farPlane = distance + distance * farFactor;
    nearPlane = std::max(minimumNear, farPlane / nearDivisor);
}

ControllerMain::ControllerMain(WindowMain* window, const PluginAppInfo& appInfo, int mode, QOpenGLContext* context,
                               QSurface* surface, const QString& applicationFolder, const QString& exchangeFolder,
                               const QStringList& subtoolFiles, const QVector<bool>& textureFlags,
                               const PluginViewportParams& viewportParams, PluginSharedData* sharedData,
                               QObject* parent)
    : QObject(parent), m_window(window), m_appInfo(appInfo), m_mode(mode), m_context(context), m_surface(surface),
      m_applicationFolder(applicationFolder), m_exchangeFolder(exchangeFolder), m_subtoolFiles(subtoolFiles),
      m_textureFlags(textureFlags), m_viewportParams(viewportParams)
{
    removeImportFile(m_applicationFolder);
    QSettings native;
    writeStartKeys(native, m_exchangeFolder);
    // The application's scene data is always the host's kind.
    m_sharedData = static_cast<PluginSharedDataZBrush*>(sharedData);

    setupViewportScene();
    m_viewportFactory = std::make_unique<Velm::HGLViewportFactory>(m_background, m_viewportParams.shadowEnabled(),
                                                                   Velm::VGLSharedContext::instance());
    if (m_mode == 1) {
        m_modeController =
            new ControllerTexture(m_window, m_context, m_surface, m_camera, m_basemeshGeometry, m_scanGeometry,
                                  m_viewportFactory.get(), m_subtoolFiles, m_sharedData, this);
    } else {
        m_modeController =
            new ControllerZuve(m_window, m_context, m_surface, m_camera, m_basemeshGeometry, m_scanGeometry,
                               m_viewportFactory.get(), m_subtoolFiles, m_sharedData, this);
    }
    connectWindow();
    loadVisualSettings();
    clearUnusedFiles();
}

ControllerMain::~ControllerMain()
{
    // Workers of the pages must not outlive the pages that receive their results.
    stopWork();
    removeLockFile(m_applicationFolder);
    delete m_modeController;
    delete m_sharedData;
    delete m_camera;
    delete m_background;
    delete m_basemeshGeometry;
    delete m_scanGeometry;
    delete m_basemeshTexture;
    delete m_scanTexture;
}

void ControllerMain::stopWork()
{
    hideAndRequestStop();
    if (m_modeController)
        m_modeController->stopWork();
}

void ControllerMain::hideAndRequestStop()
{
    // The run is over: the window goes at once, and nothing is drawn any more while
    // the pages' work is stopped and the pages are taken down.
    if (m_window)
        m_window->hide();
    if (m_modeController)
        m_modeController->requestStop();
}

void ControllerMain::setupViewportScene()
{
    const float fieldOfView = m_viewportParams.perspective() ? m_viewportParams.fieldOfView() : 5.0f;
    m_camera = new Velm::VCamera3D(fieldOfView, QVector3D(0, 0, 10), QVector3D(0, 0, 0),
                                   m_viewportParams.perspective() ? 1 : 0, 0.1f, 1000.0f);
    m_camera->fitToBox(Velm::VBoundingBox(m_sharedData->geometry(1)->vertices), m_window->size());
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    computeNearFarPlanes((m_camera->translation() - QVector3D()).length(), nearPlane, farPlane, 0.01f, 100.0f,
                         100000.0f);
    m_camera->setNearPlane(nearPlane);
    m_camera->setFarPlane(farPlane);

    Velm::VGLSharedContext* shared = Velm::VGLSharedContext::instance();
    m_background = new Velm::HGLBackground(shared);
    m_background->setColor(m_viewportParams.backgroundColor());
    m_background->setCenter(m_viewportParams.backgroundCenter());
    m_background->setRange(m_viewportParams.backgroundRange());
    m_background->setRate(m_viewportParams.backgroundRate());

    m_basemeshGeometry = new Velm::VGLSharedGeometry(*m_sharedData->geometry(0), shared);
    m_scanGeometry = new Velm::VGLSharedGeometry(*m_sharedData->geometry(1), shared);
    m_visualParams = PluginGLVisualParams();

    const QImage baseImage = m_sharedData->basemeshTexture();
    if (!baseImage.isNull()) {
        m_basemeshTexture = new Velm::VGLImageTexture(baseImage, shared);
        m_basemeshGeometry->setTexture(m_basemeshTexture);
        m_visualParams.setTextureBase(true);
        emit updateVisualParams(m_visualParams);
    }
    const QImage scanImage = m_sharedData->scanTexture();
    if (!scanImage.isNull()) {
        m_scanTexture = new Velm::VGLImageTexture(scanImage, shared);
        m_scanGeometry->setTexture(m_scanTexture);
        m_visualParams.setTextureScan(true);
        emit updateVisualParams(m_visualParams);
    }
}

void ControllerMain::connectWindow()
{
    connect(m_window, &WindowMain::wireframeBasemeshVisibilityChanged, this,
            &ControllerMain::setVisibleWireframeBasemesh);
    connect(m_window, &WindowMain::wireframeScanVisibilityChanged, this, &ControllerMain::setVisibleWireframeScan);
    connect(m_window, &WindowMain::lightningBasemeshVisibilityChanged, this, &ControllerMain::setEnableLightBasemesh);
    connect(m_window, &WindowMain::lightningScanVisibilityChanged, this, &ControllerMain::setEnableLightScan);
    connect(m_window, &WindowMain::textureBasemeshVisibilityChanged, this, &ControllerMain::setVisibleTextureBase);
    connect(m_window, &WindowMain::textureScanVisibilityChanged, this, &ControllerMain::setVisibleTextureScan);
    connect(this, &ControllerMain::updateVisualParams, m_modeController, &ControllerBase::updateVisualParams);
    connect(m_window, &WindowMain::doneClicked, this, &ControllerMain::onDoneClicked);
    connect(m_window, &WindowMain::cancelClicked, this, &ControllerMain::onCancelClicked);
}

void ControllerMain::loadVisualSettings()
{
    const std::unique_ptr<QSettings> settings = openInstallationSettings();
    setNewVisualParams(readVisualParams(*settings));
}

// Stored at every change, and once at the start (a fresh installation's file then holds
// the record, damaged values read as their defaults): whichever way the run ends, even
// one that leaves without taking the controller down, the next run finds what was set.
void ControllerMain::saveVisualSettings()
{
    const std::unique_ptr<QSettings> settings = openInstallationSettings();
    writeVisualParams(*settings, m_visualParams);
    settings->sync();
}

void ControllerMain::clearUnusedFiles()
{
    const ExchangeCleaningResult cleaning = ::clearUnusedFiles(m_exchangeFolder, m_subtoolFiles);
    if (!cleaning.foreignEntries.isEmpty())
        showForeignFilesWarning(m_exchangeFolder, m_window->styleSheet());
}

void ControllerMain::setNewVisualParams(PluginGLVisualParams newVisualParams)
{
    m_visualParams = newVisualParams;
    m_window->setVisualParams(m_visualParams);
    saveVisualSettings();
    emit updateVisualParams(m_visualParams);
}

void ControllerMain::setVisibleWireframeBasemesh(bool isVisible)
{
    changeVisualParam(&PluginGLVisualParams::setWireframeBase, isVisible);
}

void ControllerMain::setVisibleWireframeScan(bool isVisible)
{
    changeVisualParam(&PluginGLVisualParams::setWireframeScan, isVisible);
}

void ControllerMain::setEnableLightBasemesh(bool isEnabled)
{
    changeVisualParam(&PluginGLVisualParams::setLightningBase, isEnabled);
}

void ControllerMain::setEnableLightScan(bool isEnabled)
{
    changeVisualParam(&PluginGLVisualParams::setLightningScan, isEnabled);
}

void ControllerMain::setVisibleTextureBase(bool isVisible)
{
    changeVisualParam(&PluginGLVisualParams::setTextureBase, isVisible);
}

void ControllerMain::setVisibleTextureScan(bool isVisible)
{
    changeVisualParam(&PluginGLVisualParams::setTextureScan, isVisible);
}

void ControllerMain::changeVisualParam(void (PluginGLVisualParams::*setter)(bool), bool on)
{
    (m_visualParams.*setter)(on);
    saveVisualSettings();
    emit updateVisualParams(m_visualParams);
}

void ControllerMain::onDoneClicked()
{
    // A result that is not on disk, or that the host will not be told about, must not
    // end the run: the window stays open so the user can retry or cancel.
    if (!m_modeController->saveResult())
        return;
    if (!createImportFile(m_applicationFolder)) {
        m_modeController->showCriticalError(
            QStringLiteral("The result is saved, but the host cannot be told to take it: cannot create\n%1")
                .arg(m_applicationFolder + QStringLiteral("/import")));
        return;
    }
    endRun();
}

void ControllerMain::endRun()
{
    // A click taken before the application's loop has started (while the splash waits
    // for the window) ends no loop: the run asks runEnded() before it starts one.
    m_runEnded = true;
    QCoreApplication::exit(0);
}

void ControllerMain::onCancelClicked()
{
    // Taken inside whatever wait a page's work runs in (the projection's, say): nothing
    // here waits or takes a page down; the run's end does, once the loop has returned.
    hideAndRequestStop();
    m_runCancelled = true;
    endRun();
}

} // namespace VelmPlugin
