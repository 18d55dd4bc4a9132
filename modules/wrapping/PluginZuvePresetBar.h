#pragma once
// The preset choice of the older wrapping parameter dialog: checkable buttons
// "Default" (index 0, checked at construction) and "Custom" (index 1, present
// only when the bar is built without defaultOnly) in one exclusive group whose
// clicks are relayed as presetSelected(index). Reached by no flow of the
// application.
//
// GUI thread only.

#include <QFrame>

class QButtonGroup;

namespace VelmPlugin {

class PluginZuvePresetBar : public QFrame
{
    Q_OBJECT

public:
    explicit PluginZuvePresetBar(bool defaultOnly, QWidget* parent = nullptr);

    // Checks the button of that index (no signal).
    void setPreset(int index);
    int preset() const;
    // Disabling takes the keyboard focus from "Default".
    void setPresetsEnabled(bool enabled);

signals:
    void presetSelected(int index);

private:
    QButtonGroup* m_group = nullptr;
};

} // namespace VelmPlugin
