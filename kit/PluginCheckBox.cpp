/*
 * Configures a checkable tool button once, in the constructor, and leaves the toggling itself to
 * QToolButton.
 */
#include "kit/PluginCheckBox.h"

#include "services/uiscale/PluginCursor.h"

namespace VelmPlugin {

PluginCheckBox::PluginCheckBox(const QString& text, QWidget* parent) : QToolButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(pluginCursor(PluginCursorStandard));
    setFocusPolicy(Qt::NoFocus);
}

} // namespace VelmPlugin
