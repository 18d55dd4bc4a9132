// One run of the application behind the main window. The constructor builds the
// OpenGL scene every page shares (camera fitted to the scan, background, one GPU copy
// of each mesh with its texture, the viewport factory), creates the mode controller
// (which builds the pages), wires the window, restores the View settings and cleans
// the exchange folder. At run time it relays the View toggles to the pages and ends
// the run on Done or Cancel.
//
// Done writes the result and creates the "import" marker, and only then quits; when
// either fails the user is told and the window stays open, so nothing is lost and the
// user may retry or cancel. Cancel (and the title bar's close button) hides the window
// at once, cancels the pages' running work without waiting for it and quits, writing
// nothing. stopWork() (which the run calls under a deadline, see ApplicationRun.h)
// and the destructor hide the window, cancel the pages' running work and wait for
// its threads before the pages go; the destructor then removes the "lock" marker.
// The View settings are stored as they change (and once at the start), so that every
// end of the run keeps them, also one that leaves without taking the controller down.
//
// Owns the scene data (from construction on), the mode controller, the camera and the
// GL objects; borrows the window, context and surface. GUI thread only.
#pragma once

#include "exchange/PluginViewportParams.h"
#include "kit/PluginGLVisualParams.h"
#include "shell/PluginAppInfo.h"

#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>

class QOpenGLContext;
class QSurface;

namespace Velm {
class HGLBackground;
class HGLViewportFactory;
class VCamera3D;
class VGLImageTexture;
class VGLSharedGeometry;
} // namespace Velm

namespace VelmPlugin {

class ControllerBase;
class PluginSharedData;
class PluginSharedDataZBrush;
class WindowMain;

// far = distance * (1 + farFactor); near = max(minimumNear, far / nearDivisor).
void computeNearFarPlanes(float distance, float& nearPlane, float& farPlane, float minimumNear, float farFactor,
                          float nearDivisor);

class ControllerMain : public QObject
{
    Q_OBJECT

public:
    ControllerMain(WindowMain* window, const PluginAppInfo& appInfo, int mode, QOpenGLContext* context,
                   QSurface* surface, const QString& applicationFolder, const QString& exchangeFolder,
                   const QStringList& subtoolFiles, const QVector<bool>& textureFlags,
                   const PluginViewportParams& viewportParams, PluginSharedData* sharedData, QObject* parent = nullptr);
    ~ControllerMain() override;

    ControllerBase* modeController() const { return m_modeController; }
    // Whether Done or Cancel has ended the run (both with exit code 0): one ended
    // before the application's loop has started needs no loop.
    bool runEnded() const { return m_runEnded; }
    // Whether Cancel or the close button ended the run.
    bool runCancelled() const { return m_runCancelled; }
    // Hides the window, cancels the pages' running work and waits until the threads
    // it runs on have ended; without a bound of its own.
    void stopWork();
    Velm::VCamera3D* camera() const { return m_camera; }
    PluginGLVisualParams visualParams() const { return m_visualParams; }

public slots:
    void setNewVisualParams(PluginGLVisualParams newVisualParams);
    void setVisibleWireframeBasemesh(bool isVisible);
    void setVisibleWireframeScan(bool isVisible);
    void setEnableLightBasemesh(bool isEnabled);
    void setEnableLightScan(bool isEnabled);
    void setVisibleTextureBase(bool isVisible);
    void setVisibleTextureScan(bool isVisible);
    void onDoneClicked();
    void onCancelClicked();

signals:
    void updateVisualParams(PluginGLVisualParams params);

protected slots:
    void clearUnusedFiles();

private:
    // Sets one flag of the visual record and sends the whole record on.
    void changeVisualParam(void (PluginGLVisualParams::*setter)(bool), bool on);
    void setupViewportScene();
    void connectWindow();
    void loadVisualSettings();
    void saveVisualSettings();
    // Records the end of the run and ends the application's loop.
    void endRun();
    void hideAndRequestStop();

    WindowMain* m_window = nullptr;
    PluginAppInfo m_appInfo;
    int m_mode = 0;
    QOpenGLContext* m_context = nullptr;
    QSurface* m_surface = nullptr;
    Velm::VCamera3D* m_camera = nullptr;
    PluginSharedDataZBrush* m_sharedData = nullptr;
    ControllerBase* m_modeController = nullptr;
    QString m_applicationFolder;
    QString m_exchangeFolder;
    QStringList m_subtoolFiles;
    QVector<bool> m_textureFlags;
    PluginViewportParams m_viewportParams;
    PluginGLVisualParams m_visualParams;
    Velm::HGLBackground* m_background = nullptr;
    Velm::VGLSharedGeometry* m_basemeshGeometry = nullptr;
    Velm::VGLSharedGeometry* m_scanGeometry = nullptr;
    Velm::VGLImageTexture* m_basemeshTexture = nullptr;
    Velm::VGLImageTexture* m_scanTexture = nullptr;
    std::unique_ptr<Velm::HGLViewportFactory> m_viewportFactory;
    bool m_runEnded = false;
    bool m_runCancelled = false;
};

} // namespace VelmPlugin
