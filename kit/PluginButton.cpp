#include "kit/PluginButton.h"

#include "services/uiscale/PluginCursor.h"

#include <QEvent>

namespace VelmPlugin {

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

void PluginButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        updateCursor();
    QToolButton::changeEvent(event);
}

} // namespace VelmPlugin
