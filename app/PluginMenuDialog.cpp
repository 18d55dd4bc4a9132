/*
 * Builds the nested frames of a pop-up dialog and closes it once the mouse leaves. Whether the
 * desktop can show translucency is settled in the constructor and kept in m_translucent, which
 * picks both the style sheet and the distance showEvent() shifts the window. An override, while
 * set, goes before the detected value, but a dialog that already exists keeps the choice it was
 * built with.
 */
#include "app/PluginMenuDialog.h"

#include "app/uiscale/PluginCursor.h"
#include "app/uiscale/UiScale.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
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

// -1 leaves the decision to detection; 0 and 1 force the answer.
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
    // Detected once, on the first call that has no override; a compositing manager started or
    // stopped later does not change the answer.
    static const bool available = windowSystemShowsTranslucency();
    return available;
}

void PluginMenuDialog::overrideTranslucency(int available)
{
    // Any negative value returns to detection and any positive one counts as 1, so the variable
    // holds only -1, 0 or 1.
    g_translucencyOverride = available < 0 ? -1 : (available ? 1 : 0);
}

QPoint PluginMenuDialog::bandOffset() const
{
    // An opaque dialog has no band, so it must not be shifted at all.
    return m_translucent ? QPoint(dpiScale(40), dpiScale(30)) : QPoint();
}

PluginMenuDialog::PluginMenuDialog(const QString& styleSheet, const QString& title) : QDialog(nullptr)
{
    setMouseTracking(true);
    m_translucent = translucencyAvailable();
    // Qt needs this attribute before the native window is created, so it is set here and not on
    // showing.
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);

    QFrame* margin = namedFrame("margin");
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
    // The opaque rules go last because, of two style rules of equal specificity, the later one
    // wins.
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
    accept();
}

void PluginMenuDialog::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
}

void PluginMenuDialog::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void PluginMenuDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Moves up and left: if dpiScale() leaves 40 and 30 unchanged, a dialog opened at (500, 400)
    // ends at (460, 370). Each show event shifts again from the current position, so the opener
    // has to place the dialog before every showing.
    move(pos() - bandOffset());
}

} // namespace VelmPlugin
