#pragma once
// Top bar of the lattice page: the "Lattice Deformer" switch and the
// "Neighbors Count" slider (1 to 1000, 4 at start). Toggling the switch sends
// its state and then the slider's value, both queued, so the page's flag is
// set before the count that starts a computation arrives; the end of a slider
// edit sends its value at once.
//
// GUI thread only.

#include "kit/PluginTopBar.h"

namespace VelmPlugin {

class PluginCheckBox;
class PluginSliderInt;

class PluginLatticeBar : public PluginTopBar
{
    Q_OBJECT

public:
    explicit PluginLatticeBar(QWidget* parent = nullptr);

    PluginCheckBox* checkBox() const { return m_checkBox; }
    PluginSliderInt* slider() const { return m_slider; }

public slots:
    // Emits latticeValueEdited with the slider's current value.
    void sendCurrentLatticeValue();

signals:
    void latticeValueEdited(int value);
    void latticeIsChecked(bool isChecked);

private:
    PluginCheckBox* m_checkBox = nullptr;
    PluginSliderInt* m_slider = nullptr;
};

} // namespace VelmPlugin
