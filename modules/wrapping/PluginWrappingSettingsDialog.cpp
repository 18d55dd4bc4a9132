/*
 * Keeps a preset bar and a set of sliders in step and builds a new preset list from them. A chosen
 * preset flows from the bar to the sliders, and an edit flows back to the bar as a switch to the
 * custom entry. m_presets is never changed after construction, so edits live only in the sliders
 * until result() reads them, and choosing another preset overwrites them.
 */
#include "modules/wrapping/PluginWrappingSettingsDialog.h"

#include "modules/wrapping/PluginZuvePresetBar.h"
#include "modules/wrapping/WrappingParameterSliders.h"

#include <QSettings>
#include <QStringList>
#include <QVBoxLayout>

namespace VelmPlugin {

namespace {

const char* const kSelectedPresetKey = "selectedPreset";
// Position of the entry that takes edits. A list of one or no presets lacks it, which the
// constructor and result() detect by size.
constexpr int kCustomPreset = 1;

// "ICP Iterations" -> "ICP iterations": words after the first in lower case
// unless they are written in capitals.
QString sentenceCase(const QString& caption)
{
    QStringList words = caption.split(QLatin1Char(' '));
    // Starts at 1 to leave the first word alone. "Dp" becomes "dp", while a word without letters
    // equals its upper-case form and stays.
    for (int i = 1; i < words.size(); ++i)
        if (words[i] != words[i].toUpper())
            words[i] = words[i].toLower();
    return words.join(QLatin1Char(' '));
}

} // namespace

PluginWrappingSettingsDialog::PluginWrappingSettingsDialog(const QVector<Wrapping::WrappingParameters>& presets,
                                                           int selectedIndex, const QString& styleSheet)
    : PluginMenuDialog(styleSheet, QString()), m_presets(presets)
{
    m_presetBar = new PluginZuvePresetBar(m_presets.size() <= kCustomPreset);
    connect(m_presetBar, &PluginZuvePresetBar::presetSelected, this, &PluginWrappingSettingsDialog::onPresetChange);
    m_sliders =
        std::make_unique<WrappingParameterSliders>([](const char* caption) { return sentenceCase(tr(caption)); });
    m_sliders->onEdited(this, [this] { customPresetSet(); });

    QVBoxLayout* content = contentLayout();
    content->insertWidget(0, m_presetBar);
    m_sliders->placeVisible(content, 1);

    const int index = selectedIndex >= 0 && selectedIndex < m_presets.size() ? selectedIndex : 0;
    m_presetBar->setPreset(index);
    // With an empty list the sliders keep the values they were built with.
    if (!m_presets.isEmpty())
        m_sliders->show(m_presets[index]);
}

// Defined here because unique_ptr needs the complete slider type, which the header only declares.
PluginWrappingSettingsDialog::~PluginWrappingSettingsDialog() = default;

QWidget* PluginWrappingSettingsDialog::slider(int index) const
{
    return m_sliders->slider(index);
}

int PluginWrappingSettingsDialog::selectedPreset() const
{
    return m_presetBar->preset();
}

void PluginWrappingSettingsDialog::onPresetChange(int index)
{
    if (index < 0 || index >= m_presets.size())
        return;
    m_sliders->show(m_presets[index]);
    QSettings().setValue(QLatin1String(kSelectedPresetKey), index);
}

void PluginWrappingSettingsDialog::customPresetSet()
{
    m_presetBar->setPreset(kCustomPreset);
    QSettings().setValue(QLatin1String(kSelectedPresetKey), kCustomPreset);
}

// The sliders fill the custom entry whichever preset is selected: with preset 0 chosen and nothing
// edited, entry 1 receives the values shown for preset 0.
QVector<Wrapping::WrappingParameters> PluginWrappingSettingsDialog::result() const
{
    QVector<Wrapping::WrappingParameters> presets = m_presets;
    Wrapping::WrappingParameters custom;
    m_sliders->read(custom);
    if (presets.size() > kCustomPreset)
        presets[kCustomPreset] = custom;
    return presets;
}

} // namespace VelmPlugin
