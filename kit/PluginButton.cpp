#include "kit/PluginButton.h"

#include "services/uiscale/PluginCursor.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

namespace VelmPlugin {

namespace {

// Holds the button's repaints back while it lives, when asked to: what the button
// asks to repaint meanwhile is drawn once it is gone, with the next repaint.
class DrawnLater
{
public:
    DrawnLater(QWidget* widget, bool on) : m_widget(on && widget->updatesEnabled() ? widget : nullptr)
    {
        if (m_widget)
            m_widget->setUpdatesEnabled(false);
    }
    ~DrawnLater()
    {
        // The click may have taken the button down with its window.
        if (m_widget)
            m_widget->setUpdatesEnabled(true);
    }
    DrawnLater(const DrawnLater&) = delete;
    DrawnLater& operator=(const DrawnLater&) = delete;

private:
    QPointer<QWidget> m_widget;
};

} // namespace

PluginButton::PluginButton(const QString& text, QWidget* parent) : QToolButton(parent)
{
    setText(text);
    setCursor(pluginCursor(PluginCursorStandard));
    setFocusPolicy(Qt::NoFocus);
}

void PluginButton::updateCursor()
{
    setCursor(pluginCursor(isEnabled() ? PluginCursorStandard : PluginCursorStandardDisabled));
}

void PluginButton::enterEvent(QEvent* event)
{
    updateCursor();
    QToolButton::enterEvent(event);
}

void PluginButton::mousePressEvent(QMouseEvent* event)
{
    const DrawnLater drawnLater(this, m_clickedBeforeDrawn);
    QToolButton::mousePressEvent(event);
}

void PluginButton::mouseReleaseEvent(QMouseEvent* event)
{
    const DrawnLater drawnLater(this, m_clickedBeforeDrawn);
    QToolButton::mouseReleaseEvent(event);
}

void PluginButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        updateCursor();
    QToolButton::changeEvent(event);
}

} // namespace VelmPlugin
