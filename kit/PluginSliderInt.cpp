/*
 * Holds one integer and keeps an edit, a label and a slider showing it. Drags and typed numbers
 * pass through takeUserValue, which compares m_value before and after setValue to set m_edited;
 * code calls setValue directly and leaves no mark. reportEdit, run on mouse release and when
 * editing finishes, sends valueEdited if the mark is set, then clears it.
 */
#include "kit/PluginSliderInt.h"

#include "kit/VEditInt.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace VelmPlugin {

PluginSliderInt::PluginSliderInt(const QString& caption, int minimum, int maximum, QWidget* parent)
    : PluginSlider(caption, parent)
{
    m_edit = new Velm::VEditInt;
    m_edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_edit->setAttribute(Qt::WA_TranslucentBackground);
    m_editFrameLayout->insertWidget(0, m_edit);

    connect(m_edit, &QLineEdit::editingFinished, this, &PluginSliderInt::onEditingFinish);
    connect(m_edit, &Velm::VEditInt::valueChanged, this, &PluginSliderInt::takeUserValue);
    connect(m_slider, &QSlider::valueChanged, this, &PluginSliderInt::onSliderValueChanged);
    setRange(minimum, maximum);
    setValue(minimum);
}

void PluginSliderInt::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_edit->setRange(minimum, maximum);
    m_slider->setRange(minimum, maximum);
}

// A minimum above the current maximum takes the maximum with it: 0 to 10 with a new minimum of 15
// becomes 15 to 15.
void PluginSliderInt::setMinimum(int minimum)
{
    setRange(minimum, std::max(m_maximum, minimum));
}

void PluginSliderInt::setMaximum(int maximum)
{
    setRange(std::min(m_minimum, maximum), maximum);
}

void PluginSliderInt::setSingleStep(int step)
{
    m_singleStep = step;
    m_slider->setTickInterval(step);
}

void PluginSliderInt::setEditEnabled(bool enabled)
{
    m_edit->setEnabled(enabled);
    m_slider->setEnabled(enabled);
    // The slider and the edit are transparent to the mouse, so disabling the control itself is
    // what stops a drag.
    setEnabled(enabled);
}

void PluginSliderInt::setValue(int value)
{
    if (value == m_value)
        return;
    const QSignalBlocker blockOwn(this);
    // Stored before the widgets are touched: if the edit answers with valueChanged for this same
    // number, the nested setValue returns at the equality test and nothing is marked. With a
    // minimum of 10, a 3 is stored as 10.
    m_value = std::max(value, m_minimum);
    m_edit->setValue(m_value);
    m_valueLabel->setText(QString::number(m_value));
    // A value above the maximum stays as given; the slider rests at its end
    // without sending its clamped value back here.
    const QSignalBlocker blockSlider(m_slider);
    m_slider->setValue(m_value);
}

void PluginSliderInt::takeUserValue(int value)
{
    const int before = m_value;
    setValue(value);
    m_edited = m_edited || m_value != before;
}

void PluginSliderInt::onSliderValueChanged(int value)
{
    // The slider also moves when its range changes; only a drag is the user's.
    if (m_dragging)
        takeUserValue(value);
    else
        setValue(value);
}

void PluginSliderInt::onEditingFinish()
{
    takeUserValue(m_edit->value());
    reportEdit();
}

QLineEdit* PluginSliderInt::edit() const
{
    return m_edit;
}

void PluginSliderInt::reportEdit()
{
    if (m_edited)
        emit valueEdited(m_value);
    m_edited = false;
}

void PluginSliderInt::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit valueEdited(m_value);
    event->accept();
}

} // namespace VelmPlugin
