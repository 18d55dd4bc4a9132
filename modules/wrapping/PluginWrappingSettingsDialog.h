#pragma once
// The older wrapping parameter dialog with presets: a preset bar ("Default",
// "Custom") above the parameter sliders (eleven shown, the two Dp sliders
// held out of sight). Choosing a preset shows its values and stores its index
// in the native store's "selectedPreset"; any slider edit selects "Custom"
// (index 1) and stores 1. result() is the preset list with the "Custom" entry
// replaced by the slider values (read onto the defaults). It does not use the
// parameter files. Reached by no flow of the application.
//
// Created without a parent; GUI thread only.

#include "kit/PluginMenuDialog.h"
#include "wrapping/WrappingParameters.h"

#include <QVector>

#include <memory>

namespace VelmPlugin {

class PluginZuvePresetBar;
class WrappingParameterSliders;

class PluginWrappingSettingsDialog : public PluginMenuDialog
{
    Q_OBJECT

public:
    // An index outside the list shows the first preset.
    PluginWrappingSettingsDialog(const QVector<Wrapping::WrappingParameters>& presets, int selectedIndex,
                                 const QString& styleSheet);
    ~PluginWrappingSettingsDialog() override;

    QVector<Wrapping::WrappingParameters> result() const;
    int selectedPreset() const;
    PluginZuvePresetBar* presetBar() const { return m_presetBar; }
    QWidget* slider(int index) const;

public slots:
    void onPresetChange(int index);
    void customPresetSet();

private:
    QVector<Wrapping::WrappingParameters> m_presets;
    PluginZuvePresetBar* m_presetBar = nullptr;
    std::unique_ptr<WrappingParameterSliders> m_sliders;
};

} // namespace VelmPlugin
