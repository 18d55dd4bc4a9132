/*
 * Shows the preset choice as an exclusive button group whose ids, 0 and 1, serve directly as the
 * preset indices of the setter, the getter and the signal.
 */
#include "modules/wrapping/PluginZuvePresetBar.h"

#include "kit/PluginCheckBox.h"
#include "services/uiscale/UiScale.h"

#include <QButtonGroup>
#include <QHBoxLayout>

namespace VelmPlugin {

PluginZuvePresetBar::PluginZuvePresetBar(bool defaultOnly, QWidget* parent) : QFrame(parent)
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(dpiScale(2));
    auto* standard = new PluginCheckBox(tr("Default"), this);
    standard->setChecked(true);
    m_group->addButton(standard, 0);
    layout->addWidget(standard);
    if (!defaultOnly) {
        auto* custom = new PluginCheckBox(tr("Custom"), this);
        m_group->addButton(custom, 1);
        layout->addWidget(custom);
    }
    layout->addStretch(1);
    // idClicked follows clicks and not setChecked(), which is why setPreset stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, &PluginZuvePresetBar::presetSelected);
}

void PluginZuvePresetBar::setPreset(int index)
{
    // An index without a button leaves the choice unchanged, as setPreset(1) does on a bar built
    // with defaultOnly.
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

int PluginZuvePresetBar::preset() const
{
    return m_group->checkedId();
}

void PluginZuvePresetBar::setPresetsEnabled(bool enabled)
{
    // The focus is dropped while the button is still enabled, before the whole bar is disabled.
    if (!enabled)
        if (QAbstractButton* standard = m_group->button(0))
            standard->clearFocus();
    setEnabled(enabled);
}

} // namespace VelmPlugin
