/*
 * Holds one decimal number as a fixed-point integer and keeps a slider, an edit and a label
 * showing it. Drags arrive through onSliderValueChanged, typed numbers through takeUserValue and
 * onEditingFinish, and code calls setValue. These paths store through setScaledValue and refresh
 * the widgets with their signals blocked, so that a refresh does not come back as input. User
 * changes set m_edited, which reportEdit turns into a single valueEdited.
 */
#include "kit/PluginSliderFloat.h"

#include "kit/VEditFloat.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VelmPlugin {

namespace {

// QSlider counts in int while the scaled value has 64 bits, so the slider saturates: a bound of
// 300000 scales to 3000000000 and becomes 2147483647.
int toSliderInt(std::int64_t scaled)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(scaled, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

PluginSliderFloat::PluginSliderFloat(const QString& caption, float minimum, float maximum, QWidget* parent)
    : PluginSlider(caption, parent)
{
    m_edit = new Velm::VEditFloat;
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_edit->setAttribute(Qt::WA_TranslucentBackground);
    m_editFrameLayout->insertWidget(0, m_edit);

    m_decimals = 4;
    setSingleStep(0.1f);
    connect(m_edit, &QLineEdit::editingFinished, this, &PluginSliderFloat::onEditingFinish);
    connect(m_edit, &Velm::VEditFloat::valueChanged, this, &PluginSliderFloat::takeUserValue);
    connect(m_slider, &QSlider::valueChanged, this, &PluginSliderFloat::onSliderValueChanged);
    setRange(minimum, maximum);
    setValue(minimum);
}

std::int64_t PluginSliderFloat::toScaled(float value) const
{
    std::int64_t scaled = m_scaledValue;
    Velm::detail::toFixedPoint(value, m_decimals, &scaled);
    return scaled;
}

float PluginSliderFloat::toUser(std::int64_t scaled) const
{
    return Velm::detail::fromFixedPoint(scaled, m_decimals);
}

float PluginSliderFloat::value() const
{
    return toUser(m_scaledValue);
}

float PluginSliderFloat::minimum() const
{
    return toUser(m_scaledMinimum);
}

float PluginSliderFloat::maximum() const
{
    return toUser(m_scaledMaximum);
}

void PluginSliderFloat::setRange(float minimum, float maximum)
{
    // The bounds are stored before the slider gets its range, because a slider pushed into the new
    // range calls onSliderValueChanged, which clamps to them. With 5 stored, a new maximum of 3
    // can send in 30000.
    m_scaledMinimum = toScaled(minimum);
    m_scaledMaximum = toScaled(maximum);
    m_edit->setRange(minimum, maximum);
    m_slider->setRange(toSliderInt(m_scaledMinimum), toSliderInt(m_scaledMaximum));
}

void PluginSliderFloat::setMinimum(float minimum)
{
    setRange(minimum, std::max(maximum(), minimum));
}

void PluginSliderFloat::setMaximum(float maximum)
{
    setRange(std::min(minimum(), maximum), maximum);
}

void PluginSliderFloat::setSingleStep(float step)
{
    m_singleStep = step;
    m_edit->setSingleStep(step);
    m_slider->setTickInterval(toSliderInt(toScaled(step)));
}

void PluginSliderFloat::setEditEnabled(bool enabled)
{
    m_edit->setEnabled(enabled);
    m_slider->setEnabled(enabled);
}

// Stores and announces only; setValue and onSliderValueChanged refresh the widgets themselves.
// Listeners of valueChanged therefore run while the label still shows the old number.
void PluginSliderFloat::setScaledValue(std::int64_t scaled)
{
    const std::int64_t bounded = std::min(std::max(scaled, m_scaledMinimum), m_scaledMaximum);
    if (bounded == m_scaledValue)
        return;
    m_scaledValue = bounded;
    emit valueChanged(value());
}

void PluginSliderFloat::setValue(float value)
{
    if (!std::isfinite(value))
        return;
    const QSignalBlocker blockEdit(m_edit);
    if (value < minimum())
        value = minimum();
    setScaledValue(toScaled(value));
    const QSignalBlocker blockSlider(m_slider);
    m_slider->setValue(toSliderInt(m_scaledValue));
    m_edit->setValue(value);
    m_valueLabel->setText(m_edit->text());
}

// The mark stays once set: typing 2 over 1 and then 1 again before a report still reports 1.
void PluginSliderFloat::takeUserValue(float value)
{
    const std::int64_t before = m_scaledValue;
    setValue(value);
    m_edited = m_edited || m_scaledValue != before;
}

void PluginSliderFloat::onSliderValueChanged(int value)
{
    const std::int64_t before = m_scaledValue;
    const QSignalBlocker blockSlider(m_slider);
    setScaledValue(value);
    m_slider->setValue(value);
    // The slider also moves when its range changes; only a drag is the user's.
    m_edited = m_edited || (m_dragging && m_scaledValue != before);
    // Blocked because the edit's valueChanged leads to takeUserValue, and a number written here
    // was not typed. A slider position of 12345 shows as 1.2345.
    const QSignalBlocker blockEdit(m_edit);
    m_edit->setValue(this->value());
    m_valueLabel->setText(m_edit->text());
}

void PluginSliderFloat::onEditingFinish()
{
    takeUserValue(m_edit->value());
    reportEdit();
}

QLineEdit* PluginSliderFloat::edit() const
{
    return m_edit;
}

void PluginSliderFloat::reportEdit()
{
    if (m_edited)
        emit valueEdited(value());
    m_edited = false;
}

// Return reports the stored value even when no edit is marked, and leaves the mark to reportEdit.
void PluginSliderFloat::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit valueEdited(value());
    event->accept();
}

} // namespace VelmPlugin
