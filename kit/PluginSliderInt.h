#pragma once
// Labelled integer slider (see PluginSlider for the interaction). The value lives
// in an int member and changes are reported only when it changes; valueEdited
// marks the end of a user edit (release of the mouse, Return or Enter, or the
// edit committing typed text). Only a drag or a typed number marks the value as
// edited: a value set by code (setValue, a new range) is never reported as the
// user's, so a click that changes nothing reports nothing. setValue raises a value below the minimum to it
// and keeps a value above the maximum as given (the slider then rests at its end);
// typed text is clamped to the range by the edit.
//
// GUI thread only.

#include "kit/PluginSlider.h"

namespace Velm {
class VEditInt;
}

namespace VelmPlugin {

class PluginSliderInt : public PluginSlider
{
    Q_OBJECT

public:
    PluginSliderInt(const QString& caption, int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setRange(int minimum, int maximum);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setSingleStep(int step);
    void setEditEnabled(bool enabled);

public slots:
    void setValue(int value);
    void onEditingFinish();

signals:
    void valueEdited(int value);

protected:
    QLineEdit* edit() const override;
    void reportEdit() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A value the user dragged or typed: set, and marked as edited when it changed.
    void takeUserValue(int value);
    void onSliderValueChanged(int value);

    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_singleStep = 1;
    bool m_edited = false;
    Velm::VEditInt* m_edit = nullptr;
};

} // namespace VelmPlugin
