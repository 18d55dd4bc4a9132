/*
 * Marks the frame for the style sheet and gives it an empty vertical layout, without margins, for
 * subclasses to fill.
 */
#include "kit/PluginTopBar.h"

#include "services/uiscale/UiScale.h"

#include <QVBoxLayout>
#include <QVariant>

namespace VelmPlugin {

PluginTopBar::PluginTopBar(QWidget* parent) : QFrame(parent)
{
    setProperty("PluginTopBar", true);
    m_layout = new QVBoxLayout;
    m_layout->setSpacing(dpiScale(2));
    m_layout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_layout);
}

} // namespace VelmPlugin
