#include "kit/PluginMenuDialog.h"

#include "services/uiscale/PluginCursor.h"
#include "services/uiscale/UiScale.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#ifdef ORLIM_HAVE_X11EXTRAS
#include <QX11Info>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace VelmPlugin {

namespace {

QVBoxLayout* bareLayout(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QFrame* namedFrame(const char* name)
{
    auto* frame = new QFrame;
    frame->setObjectName(QLatin1String(name));
    return frame;
}

int g_translucencyOverride = -1;

// Whether a mouse button is down as the window system has it now. It is ahead of the
// events the application has taken: on a busy processor a press, and the drag that
// follows, can wait in the queue while a look at the pointer already sees it beyond
// the dialog. False where it cannot be asked.
bool buttonDownAtTheWindowSystem()
{
#ifdef ORLIM_HAVE_X11EXTRAS
    if (QX11Info::isPlatformX11()) {
        xcb_connection_t* connection = QX11Info::connection();
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, QX11Info::appRootWindow()), nullptr);
        if (!pointer)
            return false;
        const bool down = (pointer->mask
                           & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4
                              | XCB_BUTTON_MASK_5))
                          != 0;
        std::free(pointer);
        return down;
    }
#endif
    return false;
}

bool windowSystemShowsTranslucency()
{
#ifdef ORLIM_HAVE_X11EXTRAS
    if (QX11Info::isPlatformX11())
        return QX11Info::isCompositingManagerRunning();
#endif
    // Other window systems (Windows, Wayland, macOS) always composite.
    return true;
}

// Appended to the dialog's style sheet when it cannot be translucent: the band goes,
// the frame becomes a plain opaque one in the colour the translucent frame shows
// over the application's background.
const char kOpaqueFrames[] = R"(
VelmPlugin--PluginMenuDialog QFrame#margin {
    background-color: rgb(7,7,7);
    border: none;
    padding: 1px;
}
VelmPlugin--PluginMenuDialog QFrame#outerFrame {
    background-color: rgb(59,59,59);
    border: none;
    border-radius: 0px;
    margin: 0px;
}
)";

} // namespace

bool PluginMenuDialog::translucencyAvailable()
{
    if (g_translucencyOverride >= 0)
        return g_translucencyOverride == 1;
    static const bool available = windowSystemShowsTranslucency();
    return available;
}

void PluginMenuDialog::overrideTranslucency(int available)
{
    g_translucencyOverride = available < 0 ? -1 : (available ? 1 : 0);
}

QPoint PluginMenuDialog::bandOffset() const
{
    return m_translucent ? QPoint(dpiScale(40), dpiScale(30)) : QPoint();
}

QRect PluginMenuDialog::bandArea() const
{
    const QRect window = frameGeometry();
    if (m_translucent)
        return window;
    const int side = dpiScale(40);
    const int top = dpiScale(30);
    return window.adjusted(-side, -top, side, top);
}

PluginMenuDialog::PluginMenuDialog(const QString& styleSheet, const QString& title) : QDialog(nullptr)
{
    setMouseTracking(true);
    m_translucent = translucencyAvailable();
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    m_mouseWatch.setInterval(50);
    connect(&m_mouseWatch, &QTimer::timeout, this, [this] {
        if (isOpen())
            followMouse(QCursor::pos());
        // The hold fails while the window is not yet viewable: try again.
        updateStateAndHold();
    });
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // A shortcut, not keyPressEvent: the focused slider would keep the key from the dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);

    QFrame* margin = namedFrame("margin");
    m_bandFrame = margin;
    QFrame* outerFrame = namedFrame("outerFrame");
    QFrame* dialogTitle = namedFrame("dialogTitle");
    QFrame* innerFrame = namedFrame("innerFrame");
    bareLayout(this)->addWidget(margin);
    bareLayout(margin)->addWidget(outerFrame);
    QVBoxLayout* outerLayout = bareLayout(outerFrame);
    outerLayout->addWidget(dialogTitle);
    outerLayout->addWidget(innerFrame);

    m_titleLabel = new QLabel;
    bareLayout(dialogTitle)->addWidget(m_titleLabel);

    m_contentLayout = new QVBoxLayout(innerFrame);
    m_contentLayout->setSpacing(dpiScale(2));
    const int contentMargin = dpiScale(5);
    m_contentLayout->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);

    const QString shown = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    m_titleLabel->setText(shown);
    setStyleSheet(m_translucent ? styleSheet : styleSheet + QLatin1String(kOpaqueFrames));
}

QString PluginMenuDialog::title() const
{
    return m_titleLabel->text();
}

void PluginMenuDialog::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    setWindowTitle(title);
}

int PluginMenuDialog::exec()
{
    m_heldWhenClosed = false;
    const int result = QDialog::exec();
    // Events the window system sent while the dialog held the mouse name its window,
    // which dies with the dialog: a round trip brings them in while it still lives,
    // and with them every other event pending in the application.
    if (m_heldWhenClosed)
        QGuiApplication::sync();
    m_state = State::Hidden;
    return result;
}

void PluginMenuDialog::done(int result)
{
    // The first accept or reject decides; the events still on their way find it closing.
    if (m_state == State::Closing)
        return;
    if (result == Accepted) {
        // Taking the focus from an edit makes it commit typed text (editingFinished),
        // so accepted() sees what the user typed.
        QWidget* focused = focusWidget();
        if (focused && focused->hasFocus())
            focused->clearFocus();
    }
    beginClosing();
    QDialog::done(result);
}

bool PluginMenuDialog::event(QEvent* event)
{
    const bool result = QDialog::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:  // Shown on the screen by now, where the hold taken on showing may have failed.
    case QEvent::WindowBlocked:   // A window this dialog opened is in front: it takes the mouse.
    case QEvent::WindowUnblocked: // That window has closed.
        updateStateAndHold();
        break;
    default:
        break;
    }
    return result;
}

bool PluginMenuDialog::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
        followPress(event);
    // A menu (an edit's context menu, say) takes the mouse while it shows, and Qt
    // lets go of every hold when the last menu closes. Qt sends a menu its show
    // event before it counts the menu as open, and its hide event once it no longer
    // does.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->windowType() == Qt::Popup) {
            if (event->type() == QEvent::Show && isOpen()) {
                letGo();
                m_state = State::Blocked;
            } else {
                updateStateAndHold();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PluginMenuDialog::enterEvent(QEvent* event)
{
    setCursor(pluginCursor(PluginCursorStandard));
    // Qt also sends an enter with a press the pointer did not make (a touch's, say):
    // as for leaving, only where the mouse really is counts.
    if (isOpen() && !beyondBand(QCursor::pos()))
        m_armed = true;
    QWidget::enterEvent(event);
}

void PluginMenuDialog::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Qt also sends a leave while hiding a dialog under the mouse (Escape must stay
    // a reject), when a menu or window opens over it, and (an opaque dialog) for its
    // band, which is not part of the window: only where the mouse really is counts.
    if (isOpen() && isVisible())
        followMouse(QCursor::pos());
}

void PluginMenuDialog::mouseMoveEvent(QMouseEvent* event)
{
    // While the dialog holds the mouse, moves beyond its window come here too.
    if (isOpen())
        followMouse(event->globalPos());
    QWidget::mouseMoveEvent(event);
}

void PluginMenuDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_state == State::Closing) {
        // Handed to the dialog by its hold before the move beyond the band closed it:
        // the press still belongs to what lies there.
        event->accept();
        if (beyondBand(event->globalPos()))
            passPressOn(event);
        return;
    }
    if (!besideFrame(event->pos())) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!isOpen())
        return;
    accept();
    if (beyondBand(event->globalPos()))
        passPressOn(event);
}

void PluginMenuDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(pos() - bandOffset());
    m_state = State::Shown;
    // Opened from a button, the mouse is in the band from the start.
    m_armed = bandArea().contains(QCursor::pos());
    m_pressedInside = false;
    qApp->installEventFilter(this);
    updateStateAndHold();
    m_mouseWatch.start();
}

void PluginMenuDialog::hideEvent(QHideEvent* event)
{
    beginClosing();
    qApp->removeEventFilter(this);
    m_mouseWatch.stop();
    QDialog::hideEvent(event);
}

void PluginMenuDialog::beginClosing()
{
    if (m_state == State::Hidden || m_state == State::Closing)
        return;
    m_heldWhenClosed = m_state == State::Holding;
    letGo();
    m_state = State::Closing;
}

bool PluginMenuDialog::besideFrame(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return true;
    return m_translucent && childAt(pos) == m_bandFrame;
}

bool PluginMenuDialog::beyondBand(const QPoint& global) const
{
    return !bandArea().contains(global);
}

bool PluginMenuDialog::somethingInFront() const
{
    if (QApplication::activePopupWidget())
        return true;
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != this;
}

void PluginMenuDialog::updateStateAndHold()
{
    if (m_state == State::Hidden || m_state == State::Closing)
        return;
    if (somethingInFront()) {
        letGo();
        m_state = State::Blocked;
        return;
    }
    if (m_state == State::Blocked) {
        m_state = State::Shown;
        // It closed wherever the user left the mouse, maybe beside this dialog: the
        // dialog stays open until the mouse has come back to it.
        m_armed = bandArea().contains(QCursor::pos());
    }
    takeHold();
}

void PluginMenuDialog::takeHold()
{
    // Only exec() makes the dialog the modal window in front; a dialog merely shown holds nothing.
    if (m_state != State::Shown || !isVisible() || QApplication::activeModalWidget() != this)
        return;
    QWindow* window = windowHandle();
    if (window && window->setMouseGrabEnabled(true))
        m_state = State::Holding;
}

void PluginMenuDialog::letGo()
{
    if (m_state != State::Holding)
        return;
    m_state = State::Shown;
    // A menu that opened has taken the hold over: letting go now would take it from the menu.
    if (QApplication::activePopupWidget())
        return;
    if (QWindow* window = windowHandle())
        window->setMouseGrabEnabled(false);
}

void PluginMenuDialog::followMouse(const QPoint& global)
{
    if (!beyondBand(global))
        m_armed = true;
    else if (m_armed && !buttonHeldInside() && !buttonDownAtTheWindowSystem())
        accept();
}

bool PluginMenuDialog::buttonHeldInside() const
{
    // A release that went elsewhere (to a menu the press opened) ends the press too.
    return m_pressedInside && QGuiApplication::mouseButtons() != Qt::NoButton;
}

void PluginMenuDialog::followPress(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        if (isOpen())
            m_pressedInside = true;
        return;
    }
    if (!m_pressedInside || mouse->buttons() != Qt::NoButton)
        return;
    m_pressedInside = false;
    // Decided once the release has reached its widget, which takes its value then
    // (a slider reports its edit at the release).
    const QPoint at = mouse->globalPos();
    QMetaObject::invokeMethod(
        this,
        [this, at] {
            if (isOpen())
                followMouse(at);
        },
        Qt::QueuedConnection);
}

void PluginMenuDialog::passPressOn(QMouseEvent* event)
{
    QWidget* top = QApplication::topLevelAt(event->globalPos());
    if (!top || top == this)
        return;
    // Still blocked by another modal window, the press would be refused there anyway.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != top)
        return;
    QWindow* window = top->windowHandle();
    if (!window)
        return;
    // Delivered at once, before the release, which then finds the widget pressed.
    const QPointF local = window->mapFromGlobal(event->globalPos());
    QMouseEvent press(QEvent::MouseButtonPress, local, local, event->screenPos(), event->button(), event->buttons(),
                      event->modifiers(), event->source());
    press.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(window, &press);
}

} // namespace VelmPlugin
