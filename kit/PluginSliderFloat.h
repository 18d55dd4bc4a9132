#pragma once
// Labelled decimal slider (see PluginSlider for the interaction). The value lives
// in a fixed-point 64-bit member with 4 decimals (scale 10000), clamped to the
// range, and valueChanged is emitted only when it changes (so a drag reports
// every step); valueEdited marks the end of a user edit and carries the stored
// value. Non-finite values are refused. Only a drag or a typed number that
// changes the value marks it as edited: a value set by code (setValue,
// setScaledValue, a new range) is never reported as the user's edit.
//
// GUI thread only.

#include "kit/PluginSlider.h"

#include <cstdint>

namespace Velm {
class VEditFloat;
}

namespace VelmPlugin {

class PluginSliderFloat : public PluginSlider
{
    Q_OBJECT

public:
    PluginSliderFloat(const QString& caption, float minimum, float maximum, QWidget* parent = nullptr);

    float value() const;
    float minimum() const;
    float maximum() const;
    std::int64_t scaledValue() const { return m_scaledValue; }
    void setRange(float minimum, float maximum);
    void setMinimum(float minimum);
    void setMaximum(float maximum);
    void setSingleStep(float step);
    void setEditEnabled(bool enabled);

public slots:
    void setValue(float value);
    void setScaledValue(std::int64_t scaled);
    void onEditingFinish();

signals:
    void valueEdited(float value);
    void valueChanged(float value);

protected:
    QLineEdit* edit() const override;
    void reportEdit() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A value the user typed: set, and marked as edited when it changed.
    void takeUserValue(float value);
    void onSliderValueChanged(int value);
    std::int64_t toScaled(float value) const;
    float toUser(std::int64_t scaled) const;

    std::int64_t m_scaledValue = 0;
    std::int64_t m_scaledMinimum = 0;
    std::int64_t m_scaledMaximum = 0;
    int m_decimals = 4;
    float m_singleStep = 0.1f;
    bool m_edited = false;
    Velm::VEditFloat* m_edit = nullptr;
};

} // namespace VelmPlugin
