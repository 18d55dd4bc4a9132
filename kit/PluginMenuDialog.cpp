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
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        m_mouseWatch.setInterval(50);
        connect(&m_mouseWatch, &QTimer::timeout, this, [this] {
            if (!isVisible() || !inFront())
                return;
            followMouse(QCursor::pos());
            // The hold fails while the window is not yet viewable: try again.
            updateMouseHold();
        });
        connect(this, &QDialog::finished, &m_mouseWatch, &QTimer::stop);
    }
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
    // which dies with the dialog: a round trip brings them in while it still lives.
    if (m_heldWhenClosed)
        QGuiApplication::sync();
    return result;
}

bool PluginMenuDialog::event(QEvent* event)
{
    const bool result = QDialog::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Shown on the screen by now, where the hold taken on showing may have failed.
        updateMouseHold();
        break;
    case QEvent::WindowBlocked:
        // A window this dialog opened is in front: it takes the mouse.
        updateMouseHold();
        break;
    case QEvent::WindowUnblocked:
        // That window has closed wherever the user left the mouse, maybe beside this
        // dialog: the dialog stays open until the mouse has come back to it.
        if (isVisible())
            m_mouseInBand = bandArea().contains(QCursor::pos());
        updateMouseHold();
        break;
    default:
        break;
    }
    return result;
}

void PluginMenuDialog::enterEvent(QEvent* event)
{
    setCursor(pluginCursor(PluginCursorStandard));
    if (inFront())
        m_mouseInBand = true;
    QWidget::enterEvent(event);
}

void PluginMenuDialog::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Qt sends a leave while hiding a dialog under the mouse: Escape must stay a reject.
    // While a window the dialog opened is in front, the mouse is over that window.
    if (!isVisible() || !inFront())
        return;
    if (m_translucent) {
        if (m_mouseInBand)
            accept();
        return;
    }
    // An opaque dialog's band is not part of the window.
    followMouse(QCursor::pos());
}

void PluginMenuDialog::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

void PluginMenuDialog::mouseMoveEvent(QMouseEvent* event)
{
    // While the dialog holds the mouse, moves beyond its window come here too.
    if (!m_translucent && isVisible() && inFront())
        followMouse(event->globalPos());
    QWidget::mouseMoveEvent(event);
}

void PluginMenuDialog::mousePressEvent(QMouseEvent* event)
{
    if (!besideFrame(event->pos())) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    // The move that brought the mouse beyond the band may have closed the dialog
    // already; the press still belongs to what lies there.
    if (isVisible())
        accept();
    if (beyondBand(event->globalPos()))
        passPressOn(event);
}

void PluginMenuDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(pos() - bandOffset());
    // Opened from a button, the mouse is in the band from the start.
    m_mouseInBand = m_translucent || bandArea().contains(QCursor::pos());
    if (!m_translucent) {
        updateMouseHold();
        m_mouseWatch.start();
    }
}

void PluginMenuDialog::hideEvent(QHideEvent* event)
{
    m_heldWhenClosed = m_heldWhenClosed || m_holdingMouse;
    updateMouseHold();
    QDialog::hideEvent(event);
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

bool PluginMenuDialog::inFront() const
{
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == this;
}

void PluginMenuDialog::updateMouseHold()
{
    // Only exec() makes the dialog the modal window in front; a window it opens
    // (a file dialog, a message) then has the mouse to itself.
    const bool hold = !m_translucent && isVisible() && QApplication::activeModalWidget() == this;
    if (hold == m_holdingMouse)
        return;
    QWindow* window = windowHandle();
    if (!window) {
        m_holdingMouse = false;
        return;
    }
    if (hold)
        m_holdingMouse = window->setMouseGrabEnabled(true);
    else {
        window->setMouseGrabEnabled(false);
        m_holdingMouse = false;
    }
}

void PluginMenuDialog::followMouse(const QPoint& global)
{
    if (!beyondBand(global))
        m_mouseInBand = true;
    else if (m_mouseInBand)
        accept();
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
