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
            if (!isVisible())
                return;
            // As for a translucent dialog, the mouse leaves only after it has been there.
            const QPoint mouse = QCursor::pos();
            if (bandArea().contains(mouse))
                m_mouseInBand = true;
            else if (m_mouseInBand) {
                accept();
                return;
            }
            holdMouseOverBand(mouse);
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

void PluginMenuDialog::enterEvent(QEvent* event)
{
    setCursor(pluginCursor(PluginCursorStandard));
    QWidget::enterEvent(event);
}

void PluginMenuDialog::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Qt sends a leave while hiding a dialog under the mouse: Escape must stay a reject.
    if (!isVisible())
        return;
    // An opaque dialog's band is not part of the window: its mouse watch decides.
    const QPoint mouse = QCursor::pos();
    if (m_translucent || !bandArea().contains(mouse))
        accept();
    else
        holdMouseOverBand(mouse);
}

void PluginMenuDialog::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

void PluginMenuDialog::mouseMoveEvent(QMouseEvent* event)
{
    // While held, every move comes here: back over the window, the controls take over.
    if (QWidget::mouseGrabber() == this && rect().contains(event->pos()))
        releaseMouse();
    QWidget::mouseMoveEvent(event);
}

void PluginMenuDialog::mousePressEvent(QMouseEvent* event)
{
    if (!besideFrame(event->pos())) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    accept();
}

void PluginMenuDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(pos() - bandOffset());
    if (!m_translucent) {
        // Opened from a button, the mouse is in the band from the start.
        m_mouseInBand = bandArea().contains(QCursor::pos());
        m_mouseWatch.start();
    }
}

void PluginMenuDialog::hideEvent(QHideEvent* event)
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    QDialog::hideEvent(event);
}

bool PluginMenuDialog::besideFrame(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return true;
    return m_translucent && childAt(pos) == m_bandFrame;
}

void PluginMenuDialog::holdMouseOverBand(const QPoint& mouse)
{
    // A nested dialog (a file dialog, a message) in front keeps the mouse to itself.
    const bool hold = !m_translucent && isVisible() && QApplication::activeModalWidget() == this
                      && !frameGeometry().contains(mouse) && bandArea().contains(mouse);
    if (hold && QWidget::mouseGrabber() != this)
        grabMouse();
    else if (!hold && QWidget::mouseGrabber() == this)
        releaseMouse();
}

} // namespace VelmPlugin
