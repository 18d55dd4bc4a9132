/*
 * Lays out the switch and the slider and turns their changes into the bar's two signals, a count
 * being sent after a slider edit and also after a toggle in either direction.
 */
#include "modules/lattice/PluginLatticeBar.h"

#include "kit/PluginCheckBox.h"
#include "kit/PluginSliderInt.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariant>

namespace VelmPlugin {

PluginLatticeBar::PluginLatticeBar(QWidget* parent) : PluginTopBar(parent)
{
    m_checkBox = new PluginCheckBox(QStringLiteral("Lattice Deformer"));
    m_checkBox->setChecked(false);
    // Its text is wider than a plain check button: the double width shows it whole.
    m_checkBox->setProperty("full2", true);
    m_checkBox->setStatusTip(QStringLiteral("Deform components using lattice deformer"));
    m_slider = new PluginSliderInt(QStringLiteral("Neighbors Count"), 1, 1000);
    {
        // The start value goes in without a signal; the braces end the block so that later edits
        // are reported.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(4);
    }
    m_slider->setStatusTip(QStringLiteral("Defines how many vertices are involved to compute a deformation"));

    // Queued calls to one receiver run in the order they were posted, so these two connects must
    // keep their order.
    connect(m_checkBox, &PluginCheckBox::toggled, this, &PluginLatticeBar::latticeIsChecked, Qt::QueuedConnection);
    connect(m_checkBox, &PluginCheckBox::toggled, this, &PluginLatticeBar::sendCurrentLatticeValue,
            Qt::QueuedConnection);
    connect(m_slider, &PluginSliderInt::valueEdited, this, &PluginLatticeBar::latticeValueEdited);

    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignLeft);
    row->addWidget(m_checkBox);
    row->addWidget(m_slider);
    m_layout->addLayout(row);
}

void PluginLatticeBar::sendCurrentLatticeValue()
{
    // After a toggle this reads the slider when the queued call runs, not at the moment of the
    // toggle.
    emit latticeValueEdited(m_slider->value());
}

} // namespace VelmPlugin
