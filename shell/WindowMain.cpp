/*
 * Builds the wizard's window and leads every page change along one path. Arrows, step buttons and
 * the mouse's side buttons end in onChangeIndex, which switches the stack; the stack's
 * currentChanged then runs onCurrentIndexChanged, which tells the old and new page and refreshes
 * the steps bar. The stack, m_pages and the steps bar share one numbering, built up by addModule.
 * The View toggles, Done and Cancel do no work here and leave as signals.
 */
#include "shell/WindowMain.h"

#include "kit/KitResources.h"
#include "kit/PluginContainerStepsBar.h"
#include "kit/PluginContextWidget.h"
#include "kit/PluginErrorBar.h"
#include "kit/PluginStatusBar.h"
#include "kit/WindowHeader.h"
#include "kit/WindowHeaderButtons.h"
#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

namespace VelmPlugin {

WindowMain::WindowMain(bool zuveMode, bool textureMode, QWidget* parent)
    : QMainWindow(parent), m_textureMode(textureMode ? 1 : 0)
{
    initKitResources();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_MouseTracking);

    // Must run before the layout is filled below, which takes the m_menuBar made here.
    createMenus();

    m_titleBar = new WindowHeader(this);
    m_titleBar->setObjectName(QStringLiteral("titlebar"));
    connect(m_titleBar, &WindowHeader::moveMainWindow, this, &WindowMain::moveWindow);
    // The close button ends the run as Cancel does, running work included.
    connect(m_titleBar->buttons(), &WindowHeaderButtons::toClose, this, &WindowMain::cancelClicked);

    m_statusBar = new PluginStatusBar(this);
    // The status bar becomes an event filter on the window, so it sees the window's events before
    // the window handles them.
    installEventFilter(m_statusBar);

    m_stack = new QStackedWidget;
    connect(m_stack, &QStackedWidget::currentChanged, this, &WindowMain::onCurrentIndexChanged);

    m_errorBar = new PluginErrorBar;

    m_stepsBar = new PluginContainerStepsBar(zuveMode);
    connect(m_stepsBar, &PluginContainerStepsBar::prevClicked, this, &WindowMain::changeIndexPrev);
    connect(m_stepsBar, &PluginContainerStepsBar::nextClicked, this, &WindowMain::changeIndexNext);
    connect(m_stepsBar, &PluginContainerStepsBar::tabClicked, this, &WindowMain::onChangeIndex);
    connect(m_stepsBar, &PluginContainerStepsBar::doneClicked, this, &WindowMain::doneClicked);
    connect(m_stepsBar, &PluginContainerStepsBar::cancelClicked, this, &WindowMain::cancelClicked);
    connect(this, &WindowMain::unlockDone, m_stepsBar, &PluginContainerStepsBar::unlockDone);

    // The steps bar's keyboard shortcuts work anywhere in the window through a hidden tool bar.
    auto* shortcuts = new QToolBar;
    shortcuts->addActions(m_stepsBar->actions());
    shortcuts->hide();
    addToolBar(shortcuts);

    auto* central = new QFrame;
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_menuBar);
    layout->addWidget(m_statusBar);
    // Stretch 1 gives the stack the spare height, so the bars keep their own heights and the page
    // fills the rest.
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_errorBar);
    layout->addWidget(m_stepsBar);
    setCentralWidget(central);
    m_stack->setFocus();

    placeOnScreen();
    // placeOnScreen has shown the window, so its window-system window exists.
    windowHandle()->installEventFilter(this);

    installApplicationFonts();
    QApplication::setFont(QFont(QStringLiteral("Gadugi")));
    setCursor(pluginCursor(0));
}

WindowMain::~WindowMain()
{
    // The pages' widgets belong to their containers, which may already be gone.
    for (const QPointer<PluginContextWidget>& page : m_pages) {
        if (page)
            m_stack->removeWidget(page);
    }
}

// Makes a checkable action wired signal to signal. Qt flips the check mark first and then emits
// triggered with the new state, so choosing an entry that was off sends true through the given
// window signal.
QAction* WindowMain::addToggle(const QString& text, const QKeySequence& shortcut, void (WindowMain::*signal)(bool))
{
    auto* action = new QAction(text, this);
    action->setCheckable(true);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, signal);
    return action;
}

void WindowMain::createMenus()
{
    // Not set through QMainWindow::setMenuBar: the constructor lays it out itself, so that it sits
    // below the window's own title bar.
    m_menuBar = new QMenuBar;
    m_menuBar->setCursor(pluginCursor(3));
    m_viewMenu = m_menuBar->addMenu(QStringLiteral("View"));
    m_viewMenu->setCursor(pluginCursor(0));

    m_wireframeBase = addToggle(QStringLiteral("Basemesh Wireframe"), QKeySequence(Qt::Key_Q),
                                &WindowMain::wireframeBasemeshVisibilityChanged);
    m_wireframeScan = addToggle(QStringLiteral("Scan Wireframe"), QKeySequence(Qt::Key_W),
                                &WindowMain::wireframeScanVisibilityChanged);
    m_lightningBase = addToggle(QStringLiteral("Basemesh Lighting"), QKeySequence(Qt::Key_E),
                                &WindowMain::lightningBasemeshVisibilityChanged);
    m_lightningScan = addToggle(QStringLiteral("Scan Lighting"), QKeySequence(Qt::Key_R),
                                &WindowMain::lightningScanVisibilityChanged);
    m_textureBase =
        addToggle(QStringLiteral("Basemesh Texture"), QKeySequence(), &WindowMain::textureBasemeshVisibilityChanged);
    m_textureScan =
        addToggle(QStringLiteral("Scan Texture"), QKeySequence(), &WindowMain::textureScanVisibilityChanged);
    auto* fit = new QAction(QStringLiteral("Fit to View"), this);
    fit->setShortcut(QKeySequence(Qt::Key_F));
    connect(fit, &QAction::triggered, this, &WindowMain::fitToView);

    m_viewMenu->addAction(m_wireframeBase);
    m_viewMenu->addAction(m_lightningBase);
    m_viewMenu->addAction(fit);
    // Starting from base wireframe, base lighting and Fit, the insertions give base wireframe,
    // scan wireframe, base lighting, scan lighting, base texture, scan texture, Fit. In texture
    // mode the menu keeps just the first three.
    if (m_textureMode == 0) {
        m_viewMenu->insertAction(m_lightningBase, m_wireframeScan);
        m_viewMenu->insertActions(fit, {m_lightningScan, m_textureBase, m_textureScan});
    } else {
        // Outside the menu the shortcuts still need a widget that holds them.
        addActions({m_wireframeScan, m_lightningScan, m_textureBase, m_textureScan});
    }
    // Menu actions' shortcuts work only while the menu bar holds them; the window does.
    addActions(m_viewMenu->actions());
    // On Windows a translucent background takes effect only on a frameless window, so the flag and
    // the attribute below belong together.
    m_viewMenu->setWindowFlags(m_viewMenu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_viewMenu->setAttribute(Qt::WA_TranslucentBackground);
}

void WindowMain::placeOnScreen()
{
    // The window opens on the screen under the pointer, else on the primary one, else within an
    // assumed 1280 by 1024 area.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // 85 percent of the free area, cut to whole pixels and centred: 1280 by 1024 gives 1088 by 870
    // with its corner at (96, 77).
    const QSize size(int(available.width() * 0.85), int(available.height() * 0.85));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    setMinimumSize(size);
    // Sets minimum and maximum to the same size, so the user cannot resize the window by its
    // edges.
    setFixedSize(size);
    showNormal();
}

void WindowMain::addModule(PluginContextWidget* widget)
{
    // The page must be in m_pages, and its step on the bar, before the stack gets it. Adding the
    // first widget makes the stack emit currentChanged(0) at once, and onCurrentIndexChanged then
    // looks up m_pages[0] to send enter().
    m_pages.append(widget);
    m_stepsBar->addStep(widget->title());
    m_stack->addWidget(widget);
    // Needed for later pages too, whose adding leaves the current index alone: with page 0
    // current, a second page is what turns Next on.
    updateNavigation();
}

void WindowMain::updateWidgets()
{
    for (const QPointer<PluginContextWidget>& page : m_pages) {
        if (page)
            page->updateWidget();
    }
}

void WindowMain::setVisualParams(const PluginGLVisualParams& params)
{
    // setChecked emits toggled, never triggered, which is what the window's signals follow.
    m_wireframeBase->setChecked(params.wireframeBase());
    m_wireframeScan->setChecked(params.wireframeScan());
    m_lightningBase->setChecked(params.lightningBase());
    m_lightningScan->setChecked(params.lightningScan());
    m_textureBase->setChecked(params.textureBase());
    m_textureScan->setChecked(params.textureScan());
}

void WindowMain::setAppStyleSheet(const QString& styleSheet)
{
    m_styleSheet = styleSheet;
    updateStyleSheet();
}

void WindowMain::updateStyleSheet()
{
    // m_styleSheet stays unscaled and is scaled afresh on each call. Scaling the installed sheet
    // again would multiply the factors, 1.5 twice making 2.25.
    setStyleSheet(dpiScaleStyleSheet(m_styleSheet));
}

void WindowMain::onChangeIndex(int index)
{
    m_stack->setCurrentIndex(index);
    // Qt may pass the focus to a control of the new page. With none focused, single-key shortcuts
    // such as Q or F cannot end up as text in an input field.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void WindowMain::changeIndexPrev()
{
    // On page 0 this asks for index -1, where the stack has no widget; it then stays on its page
    // and emits nothing. The same holds for one past the last page in changeIndexNext.
    onChangeIndex(m_stack->currentIndex() - 1);
}

void WindowMain::changeIndexNext()
{
    onChangeIndex(m_stack->currentIndex() + 1);
}

void WindowMain::onCurrentIndexChanged(int index)
{
    // The old page hears leave() before the new one hears enter(), and m_previousIndex moves on
    // only at the end. Going from 1 to 2 sends leave() to page 1, then enter() to page 2; the
    // first page ever shown has no predecessor, as the index starts at -1. Pages already destroyed
    // read as null and are skipped.
    if (m_previousIndex >= 0 && m_previousIndex < m_pages.size() && m_pages[m_previousIndex])
        emit m_pages[m_previousIndex]->leave();
    if (index >= 0 && index < m_pages.size() && m_pages[index])
        emit m_pages[index]->enter();
    updateNavigation();
    m_previousIndex = index;
}

void WindowMain::updateNavigation()
{
    const int index = m_stack->currentIndex();
    // An empty stack reports -1; m_currentIndex then keeps its last value.
    if (index < 0)
        return;
    m_currentIndex = index;
    m_stepsBar->setPrevEnabled(index > 0);
    // Off on the last page: with three pages, index 2 is not below 2.
    m_stepsBar->setNextEnabled(index < m_pages.size() - 1);
    m_stepsBar->setCurrentStep(index);
}

void WindowMain::setBarLocked(bool isLocked)
{
    // Locking disables the whole set of steps, whatever page is current.
    m_stepsBar->setStepsEnabled(!isLocked);
    // Unlocking enables both arrows; the ends of the wizard keep theirs disabled.
    if (!isLocked)
        updateNavigation();
}

void WindowMain::barLock()
{
    setBarLocked(true);
}

void WindowMain::barUnlock()
{
    setBarLocked(false);
}

void WindowMain::setError(int errorNum)
{
    m_errorBar->showError(errorNum);
}

void WindowMain::onSetError(QString message)
{
    m_errorBar->setErrorText(message);
}

void WindowMain::onClearError()
{
    m_errorBar->clearErrors();
}

void WindowMain::fitToView()
{
    // The stack's index is valid for m_pages because addModule appends to both in the same order.
    const int index = m_stack->currentIndex();
    if (index < 0 || index >= m_pages.size() || !m_pages[index])
        return;
    m_pages[index]->fitToView();
    m_pages[index]->updateWidget();
}

void WindowMain::moveWindow(QPoint pos)
{
    move(pos);
}

bool WindowMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // This filter sits on the window-system window, which gets each press and release before Qt
    // picks a widget for it.
    if (watched == windowHandle() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // Only a click whose press the window had steps. A press that closes a pop-up
        // is the pop-up's (Qt hands it every press while it is open), and Qt gives the
        // release that ends it to no widget of the window: it steps nothing either.
        if (type == QEvent::MouseButtonPress && !QApplication::activePopupWidget()) {
            // One bit per button, so with Back and Forward held together each release clears and
            // acts on its own bit alone.
            m_mouseStepPressed |= button;
        } else if (type == QEvent::MouseButtonRelease && (m_mouseStepPressed & button)) {
            m_mouseStepPressed &= ~button;
            stepByMouseButton(button);
        }
    }
    // The base class does not consume the event, so the widget under the pointer still receives
    // it.
    return QMainWindow::eventFilter(watched, event);
}

void WindowMain::stepByMouseButton(Qt::MouseButton button)
{
    // Through the bar's requests, so a locked bar stops these too. Queued, so that the
    // widget under the pointer has the release on the page it was pressed on, as with
    // a click on an arrow, before the page changes.
    if (button == Qt::BackButton)
        QMetaObject::invokeMethod(m_stepsBar, &PluginContainerStepsBar::requestPrev, Qt::QueuedConnection);
    else if (button == Qt::ForwardButton)
        QMetaObject::invokeMethod(m_stepsBar, &PluginContainerStepsBar::requestNext, Qt::QueuedConnection);
}

void WindowMain::changeEvent(QEvent* event)
{
    // Covers each state change that ends outside the minimized state, restoring included. Qt uses
    // WA_Mapped to note that a window is on screen, and it is set before the base class handles
    // the event.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        setAttribute(Qt::WA_Mapped, true);
    QMainWindow::changeEvent(event);
}

} // namespace VelmPlugin
