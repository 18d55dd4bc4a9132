// The application's only top-level window: frameless, with its own title bar, the
// menu bar with the View menu, the status line, the page stack of the wizard, the
// error bar and the steps bar. It knows nothing of meshes: the mode controller adds
// the pages' context widgets (addModule) in step order, the View toggles and Done and
// Cancel (which the title bar's close button sends too) leave as signals for the main
// controller, and pages lock the steps bar
// through barLock/barUnlock while they compute.
//
// The window keeps the order of the pages, tells a page when it is entered and left,
// and keeps the arrows and step buttons in line with the current page. It does not own
// the pages' widgets (their containers do); on destruction it takes the ones still
// alive out of its stack. Every way of changing the page (arrows, step buttons,
// keyboard, the mouse's back and forward buttons) stops while the bar is locked.
//
// The mouse's back and forward buttons step once per click anywhere over the window,
// whichever widget lies under the pointer and whether or not it takes the release (a 3D
// view's navigation does): the window reads press and release at its window-system
// window before Qt hands them to a widget, and lets them go on unchanged. Pop-ups and
// dialogs are windows of their own, so what is clicked in them is theirs, and so is a
// press that closes a pop-up, wherever it is released.
//
// GUI thread only.
#pragma once

#include "kit/PluginGLVisualParams.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

class QAction;
class QMenu;
class QMenuBar;
class QStackedWidget;

namespace VelmPlugin {

class PluginContainerStepsBar;
class PluginContextWidget;
class PluginErrorBar;
class PluginStatusBar;
class WindowHeader;

class WindowMain : public QMainWindow
{
    Q_OBJECT

public:
    WindowMain(bool zuveMode, bool textureMode, QWidget* parent = nullptr);
    ~WindowMain() override;

    void addModule(PluginContextWidget* widget);
    void updateWidgets();
    // Sets the six View toggles; emits none of the window's signals.
    void setVisualParams(const PluginGLVisualParams& params);
    void setAppStyleSheet(const QString& styleSheet);
    void updateStyleSheet();
    QString appStyleSheet() const { return m_styleSheet; }

    int currentIndex() const { return m_currentIndex; }
    int pageCount() const { return m_pages.size(); }
    PluginContainerStepsBar* stepsBar() const { return m_stepsBar; }
    PluginErrorBar* errorBar() const { return m_errorBar; }
    PluginStatusBar* statusLine() const { return m_statusBar; }
    QMenu* viewMenu() const { return m_viewMenu; }

public slots:
    void setBarLocked(bool isLocked);
    void barLock();
    void barUnlock();
    void setError(int errorNum);
    void onSetError(QString message);
    void onClearError();

signals:
    void wireframeBasemeshVisibilityChanged(bool isVisible);
    void wireframeScanVisibilityChanged(bool isVisible);
    void lightningBasemeshVisibilityChanged(bool hasLightning);
    void lightningScanVisibilityChanged(bool hasLightning);
    void textureBasemeshVisibilityChanged(bool isVisible);
    void textureScanVisibilityChanged(bool isVisible);
    void doneClicked();
    void cancelClicked();
    void unlockDone();
    void windowShown();

protected slots:
    void onChangeIndex(int index);
    void changeIndexPrev();
    void changeIndexNext();
    void onCurrentIndexChanged(int index);
    void fitToView();
    void moveWindow(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createMenus();
    QAction* addToggle(const QString& text, const QKeySequence& shortcut, void (WindowMain::*signal)(bool));
    void placeOnScreen();
    void updateNavigation();
    void stepByMouseButton(Qt::MouseButton button);

    QString m_styleSheet;
    int m_textureMode = 0;
    QVector<QPointer<PluginContextWidget>> m_pages;
    QStackedWidget* m_stack = nullptr;
    PluginContainerStepsBar* m_stepsBar = nullptr;
    PluginErrorBar* m_errorBar = nullptr;
    PluginStatusBar* m_statusBar = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_viewMenu = nullptr;
    WindowHeader* m_titleBar = nullptr;
    int m_currentIndex = -1;
    int m_previousIndex = -1;
    // The buttons pressed over the window, not into a pop-up, and not yet released.
    Qt::MouseButtons m_mouseStepPressed;
    QAction* m_wireframeBase = nullptr;
    QAction* m_wireframeScan = nullptr;
    QAction* m_lightningBase = nullptr;
    QAction* m_lightningScan = nullptr;
    QAction* m_textureBase = nullptr;
    QAction* m_textureScan = nullptr;
};

} // namespace VelmPlugin
