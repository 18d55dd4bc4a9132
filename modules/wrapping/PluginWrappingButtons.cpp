/*
 * Wraps a single tool button in a frame, passes its clicks on as the frame's own signal and lets
 * callers enable or disable it; zero margins and spacing keep the layout from adding room around
 * it.
 */
#include "modules/wrapping/PluginWrappingButtons.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace VelmPlugin {

PluginWrappingButtons::PluginWrappingButtons(QWidget* parent) : QFrame(parent)
{
    m_compute = new QToolButton(this);
    m_compute->setText(tr("Zuve"));
    m_compute->setObjectName(QStringLiteral("compute"));
    connect(m_compute, &QToolButton::clicked, this, &PluginWrappingButtons::computeClicked);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_compute);
}

void PluginWrappingButtons::setComputeEnabled(bool enabled)
{
    m_compute->setEnabled(enabled);
}

} // namespace VelmPlugin
